// The owned text of a reading's date and time: inside the object up to 15
// bytes, on the heap beyond, the same text either way.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "base/owned_text.hpp"

namespace {

using zrk_tm_temp::OwnedText;

TEST(OwnedText, KeepsEveryLengthThroughCopiesAndMoves) {
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    // from_padded reads 16 bytes from the text's start.
    const std::string padded = text + std::string(16, '#');
    const OwnedText made(text);
    const OwnedText from_padded =
        OwnedText::from_padded(std::string_view(padded.data(), length));
    EXPECT_EQ(made.view(), text);
    EXPECT_EQ(from_padded.view(), text);
    OwnedText copy = made;
    OwnedText moved = std::move(copy);
    EXPECT_EQ(moved.view(), text);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): moved from is empty
    copy = moved;
    EXPECT_EQ(copy.view(), text);
    moved = OwnedText("x");
    EXPECT_EQ(moved.view(), "x");
  }
}

}  // namespace
