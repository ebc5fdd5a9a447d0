// Finding sensor names: every form of the search against the definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read/scan/scan.hpp"
#include "text/text_scan.hpp"
#include "zrk_tm_temp.hpp"

namespace {

// Reference: four plain substring searches.
unsigned sensors_by_search(std::string_view line) {
  unsigned found = 0;
  for (std::size_t i = 0; i < zrk_tm_temp::tm_idx.size(); ++i) {
    if (line.find(zrk_tm_temp::tm_idx[i]) != std::string_view::npos) found |= 1u << i;
  }
  return found;
}

TEST(SensorsInLine, EqualsFourSubstringSearches) {
  for (std::string_view line :
       {"T1MBH 21.5", "xT1MBHy", "T3MBH T1MBH", "T1MBH T2MBH T3MBH T4MBH", "T5MBH",
        "T0MBH", "TMBH", "1MBH", "MBH", "T1MB", "t1mbh", "T1MBHT2MBH", "TT1MBH", "T1MMBH",
        "T", "", "MBHT4MBH", "T2MBH"}) {
    EXPECT_EQ(zrk_tm_temp::sensors_in_line(line), sensors_by_search(line)) << line;
  }
}

// The first whole sensor name in `text`, by the definition.
std::size_t first_name(std::string_view text) {
  std::size_t at = text.size();
  for (std::size_t i = 0; i < zrk_tm_temp::tm_idx.size(); ++i)
    at = std::min(at, text.find(zrk_tm_temp::tm_idx[i]));
  return at;
}

// The same bytes for every form: names and near misses at every offset
// of a few blocks, some cut by the end of what is searched, among line
// feeds and bytes from 0x80 up.
std::vector<std::string> scan_texts() {
  std::mt19937 random(9);
  const char* pieces[] = {"T1MBH", "T4MBH",  "T5MBH",    "T0MBH", "TMBH", "T2MB",
                          "MBH",   "T3MBHx", "\n",       "\n\n",  "T",    "x",
                          " ",     "TT2MBH", "\xC3\xA9", "\x80",  "\xFF"};
  std::vector<std::string> texts;
  for (std::size_t at = 0; at < 70; ++at) {
    std::string text(72, 'M');
    for (std::size_t i = 1; i < text.size(); i += 3) text[i] = '\n';
    text.replace(at, std::min<std::size_t>(5, 72 - at), "T3MBH", 0, 5);
    texts.push_back(text.substr(0, 72));
  }
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const std::size_t length = 1 + random() % 300;
    // Most texts ASCII, so that the ASCII scan runs whole blocks.
    const std::size_t kinds = i % 4 == 0 ? std::size(pieces) : std::size(pieces) - 3;
    while (text.size() < length) text += pieces[random() % kinds];
    texts.push_back(text);
  }
  return texts;
}

TEST(Scans, EveryFormFindsTheFirstNameAndTheEndOfTheAsciiBytes) {
  const std::vector<std::string> texts = scan_texts();
  std::size_t compared = 0;
  for (const auto& form : zrk_tm_temp::scan_forms()) {
    if (!form.supported) {
      std::printf("scan %s: not supported by this processor\n", form.name);
      continue;
    }
    ++compared;
    for (const std::string& text : texts) {
      for (std::size_t length = text.size() >= 6 ? text.size() - 6 : 0;
           length <= text.size(); ++length) {
        const std::string_view part(text.data(), length);
        const char* const end = part.data() + part.size();
        const char* hit = form.find_sensor_name(part.data(), end);
        ASSERT_EQ(hit - part.data(), static_cast<std::ptrdiff_t>(first_name(part)))
            << form.name << ": " << part;
        const std::size_t ascii = static_cast<std::size_t>(
            std::find_if(part.begin(), part.end(),
                         [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
            part.begin());
        std::size_t feeds = 5;
        ASSERT_EQ(form.ascii_line_feeds(part.data(), end, feeds) - part.data(),
                  static_cast<std::ptrdiff_t>(ascii))
            << form.name << ": " << part;
        ASSERT_EQ(form.ascii_end(part.data(), end) - part.data(),
                  static_cast<std::ptrdiff_t>(ascii))
            << form.name << ": " << part;
        ASSERT_EQ(feeds,
                  5 + static_cast<std::size_t>(std::count(
                          part.begin(), part.begin() + static_cast<std::ptrdiff_t>(ascii),
                          '\n')))
            << form.name << ": " << part;
      }
    }
  }
  // The scalar form, and SSE2 at least where the build has SIMD forms.
  EXPECT_EQ(zrk_tm_temp::scan_forms().back().name, std::string_view("scalar"));
  EXPECT_GE(compared, zrk_tm_temp::scan_forms().size() > 1 ? 2u : 1u);
}

// The bounds of fields 2, 5 and 6 and the line's end against the general
// field split, on lines of ASCII white space of every kind, short and long,
// with and without a high byte, followed by more lines or not.
TEST(Scans, EveryFormFindsTheFieldsOfAUsualLine) {
  std::mt19937 random(5);
  const char* words[] = {"T1MBH",
                         "21.5",
                         "C",
                         "OK",
                         "01.01.2025",
                         "00:00:01.125",
                         "x",
                         "123456789012345",
                         "\x08\x0e\x1c\x1f\x7f",  // control bytes that are no space
                         "\xC3\xA9"};
  const char* spaces[] = {" ", "\t", "\r", "  ", "\v\f", "\n"};
  std::size_t compared = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    const int count = 1 + static_cast<int>(random() % 10);
    for (int w = 0; w < count; ++w) {
      if (w > 0 || random() % 4 == 0) line += spaces[random() % std::size(spaces)];
      line += words[random() % (i % 5 == 0 ? std::size(words) : std::size(words) - 1)];
    }
    // The bytes the scan is given run on past the line's first line feed,
    // as a stretch of lines does; the line is what comes before it.
    const std::string padded = line + std::string(zrk_tm_temp::kSplitPadding, 'y');
    const std::size_t line_size = std::min(line.find('\n'), line.size());
    zrk_tm_temp::LineFields split;
    const std::size_t found = zrk_tm_temp::split_fields_padded(
        std::string_view(padded.data(), line_size), split);
    const bool ascii = std::none_of(
        line.begin(),
        line.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(64, line_size)),
        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const bool expected = ascii && found == split.size() &&
                          split[5].data() + split[5].size() < padded.data() + 64;
    for (const auto& form : zrk_tm_temp::scan_forms()) {
      if (!form.supported) continue;
      zrk_tm_temp::UsualFields fields{};
      ASSERT_EQ(form.usual_fields(padded.data(), line.size(), fields), expected)
          << form.name << ": " << line;
      if (!expected) continue;
      ++compared;
      const auto at = [&](std::string_view field) {
        return static_cast<unsigned>(field.data() - padded.data());
      };
      ASSERT_EQ(fields.temperature, at(split[1])) << form.name << ": " << line;
      ASSERT_EQ(fields.temperature_end, at(split[1]) + split[1].size()) << form.name;
      ASSERT_EQ(fields.date, at(split[4])) << form.name;
      ASSERT_EQ(fields.date_end, at(split[4]) + split[4].size()) << form.name;
      ASSERT_EQ(fields.time, at(split[5])) << form.name;
      ASSERT_EQ(fields.time_end, at(split[5]) + split[5].size()) << form.name;
      // Where the line ends is known when it ends in the window.
      ASSERT_EQ(fields.line_end_known, line_size < 64 || line.size() <= 64)
          << form.name << ": " << line;
      if (fields.line_end_known) {
        ASSERT_EQ(fields.line_end, line_size) << form.name;
      }
    }
  }
  EXPECT_GT(compared, 1000u);
}

// Past 255 blocks a byte lane of line-feed counts would overflow; the long
// scans test their blocks for high bytes in rounds, and a high byte at or
// near a round's edge ends the count there.
TEST(Scans, CountTheLineFeedsOfLongTextUpToItsFirstHighByte) {
  std::string feeds_only(100'000, '\n');
  std::string mixed(100'000, 'a');
  for (std::size_t i = 0; i < mixed.size(); i += 1 + i % 7) mixed[i] = '\n';
  const std::size_t kNone = std::string::npos;
  const std::size_t places[] = {kNone, 0,    255,  256,    2047,   2048,  2049,
                                9727,  9728, 9729, 17'407, 40'000, 99'999};
  for (const std::size_t high : places) {
    for (std::string text : {feeds_only, mixed}) {
      if (high != kNone) text[high] = static_cast<char>(0xC3);
      const std::size_t ascii = high == kNone ? text.size() : high;
      const auto expected = static_cast<std::size_t>(std::count(
          text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii), '\n'));
      for (const auto& form : zrk_tm_temp::scan_forms()) {
        if (!form.supported) continue;
        std::size_t feeds = 0;
        EXPECT_EQ(form.ascii_line_feeds(text.data(), text.data() + text.size(), feeds),
                  text.data() + ascii)
            << form.name << ", high byte at " << high;
        EXPECT_EQ(feeds, expected) << form.name << ", high byte at " << high;
        EXPECT_EQ(form.ascii_end(text.data(), text.data() + text.size()),
                  text.data() + ascii)
            << form.name << ", high byte at " << high;
      }
    }
  }
}

}  // namespace
