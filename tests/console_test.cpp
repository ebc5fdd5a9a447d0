// Messages on a terminal: control characters shown escaped.
#include <gtest/gtest.h>

#include <string>

#include "base/console.hpp"

namespace {

// Compares the result of escape_controls with exact strings, pinning both the bytes that get
// escaped and the ones that must pass unchanged, such as other two- and three-byte characters.
TEST(EscapeControls, WritesControlCharactersAsLsDoes) {
  const struct {
    // A string rather than a char pointer, so that a text can hold a NUL.
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain path/ZRK_1_A-1.txt", "plain path/ZRK_1_A-1.txt"},
      {"a\x1b]0;title\x07z", "a\\033]0;title\\az"},
      {"tab\there\r\n", "tab\\there\\r\\n"},
      {std::string("nul\0x", 5), "nul\\000x"},
      {"del\x7f", "del\\177"},
      {"back\\slash", "back\\\\slash"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\302\\23331m"},
      {"not c1 \xc2\xa0 \xc3\xa9 \xef\xbf\xbd", "not c1 \xc2\xa0 \xc3\xa9 \xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zrk_tm_temp::escape_controls(c.text), c.shown) << c.text;
  }
}

}  // namespace
