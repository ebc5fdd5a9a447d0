// UTF-8 checking, white space and splitting fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/scan/scan.hpp"
#include "text/text_scan.hpp"
#include "zrk_tm_temp.hpp"

namespace {

using namespace std::string_literals;
using zrk_tm_temp::is_valid_utf8;

TEST(IsValidUtf8, AcceptsWellFormedText) {
  for (const std::string& text :
       {""s, "plain ascii"s, "\xC2\x80"s, "\xDF\xBF"s, "\xE0\xA0\x80"s, "\xED\x9F\xBF"s,
        "\xEE\x80\x80"s, "\xEF\xBF\xBF"s, "\xF0\x90\x80\x80"s, "\xF4\x8F\xBF\xBF"s,
        "Temperatur 21,5 \xC2\xB0"
        "C"s,
        std::string(100, 'a').append("\xE2\x82\xAC"),
        std::string(31, 'a').append("\xF0\x9F\x98\x80").append(40, 'b')}) {
    EXPECT_TRUE(is_valid_utf8(text)) << text;
  }
}

TEST(IsValidUtf8, RejectsIllFormedText) {
  for (const std::string& text : {
           "\x80"s,              // lone continuation byte
           "\xC0\x80"s,          // overlong NUL
           "\xC1\xBF"s,          // overlong
           "\xE0\x80\xAF"s,      // overlong "/"
           "\xE0\x9F\xBF"s,      // overlong
           "\xF0\x8F\xBF\xBF"s,  // overlong
           "\xED\xA0\x80"s,      // surrogate U+D800
           "\xED\xBF\xBF"s,      // surrogate U+DFFF
           "\xF4\x90\x80\x80"s,  // above U+10FFFF
           "\xF5\x80\x80\x80"s,  // above U+10FFFF
           "\xFF"s,
           "\xFE"s,
           "\xC2"s,       // truncated at the end
           "\xE2\x82"s,   // truncated at the end
           "\xE2\x82x"s,  // truncated inside
           "\xF0\x9F\x98"s,
       }) {
    EXPECT_FALSE(is_valid_utf8(text)) << testing::PrintToString(text);
    // Also deep inside a long ASCII run, where the fast path runs.
    EXPECT_FALSE(is_valid_utf8(std::string(77, 'a') + text + std::string(50, 'b')));
  }
}

TEST(ToUtf8Lossy, ReplacesEachIllFormedSequence) {
  EXPECT_EQ(zrk_tm_temp::to_utf8_lossy("ok \xE2\x82\xAC"), "ok \xE2\x82\xAC");
  EXPECT_EQ(zrk_tm_temp::to_utf8_lossy("a\xFF"
                                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(zrk_tm_temp::to_utf8_lossy("\xE2\x82"
                                       "x"),
            "\xEF\xBF\xBD"
            "x");
  EXPECT_EQ(zrk_tm_temp::to_utf8_lossy("\xED\xA0\x80"),
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(zrk_tm_temp::to_utf8_lossy("ZRK_\xE9_A-1.txt"), "ZRK_\xEF\xBF\xBD_A-1.txt");
}

// The fields of `line`, split where it lies in a buffer with the padding
// that splitting in place needs, as lines do in the read buffer.
std::vector<std::string> fields_of(std::string_view line) {
  const std::string padded =
      std::string(line) + std::string(zrk_tm_temp::kSplitPadding, 'x');
  zrk_tm_temp::LineFields fields;
  const std::size_t count = zrk_tm_temp::split_fields_padded(
      std::string_view(padded.data(), line.size()), fields);
  return std::vector<std::string>(fields.begin(), fields.begin() + count);
}

TEST(SplitFields, SplitsOnRunsOfUnicodeWhiteSpace) {
  const std::vector<std::string> expected = {"a", "b", "c"};
  for (const char* space :
       {" ", "\t", "\n", "\v", "\f", "\r", "  \t ", "\xC2\x85", "\xC2\xA0",
        "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x85", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
        " \xE3\x80\x80\t"}) {
    const std::string s = space;
    EXPECT_EQ(fields_of(s + "a" + s + "b" + s + "c" + s), expected)
        << testing::PrintToString(s);
  }
}

TEST(SplitFields, KeepsCharactersThatAreNotWhiteSpace) {
  // U+001C..U+001F and U+180E (Mongolian vowel separator), U+200B (zero
  // width space) are not White_Space.
  for (const char* other : {"\x1C", "\x1D", "\x1E", "\x1F", "\xE1\xA0\x8E",
                            "\xE2\x80\x8B", "\xC2\xB0", "\xE2\x80\x8C"}) {
    const std::string s = other;
    EXPECT_EQ(fields_of("a" + s + "b c"), (std::vector<std::string>{"a" + s + "b", "c"}))
        << testing::PrintToString(s);
  }
}

TEST(SplitFields, StopsAfterSixFields) {
  EXPECT_EQ(fields_of("1 2 3 4 5 6 7 8"),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(fields_of(""), std::vector<std::string>{});
  EXPECT_EQ(fields_of(" \t\r"), std::vector<std::string>{});
  EXPECT_EQ(fields_of("one"), std::vector<std::string>{"one"});
}

}  // namespace
