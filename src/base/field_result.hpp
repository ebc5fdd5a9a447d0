// The result of parsing one field of a data line: success, or what was
// wrong with it. The reader builds the complete message (a Status) around
// the words text() gives.
#pragma once

#include <string_view>

namespace zrk_tm_temp {

class [[nodiscard]] FieldResult {
 public:
  enum class Error : unsigned char {
    kNone,
    kOutOfRange,
    kInvalidCharacters,
    kPrematureEnd,
    kTrailingInput,
    kInvalidFloat,
  };

  constexpr FieldResult() = default;
  constexpr FieldResult(Error error) : error_(error) {}  // NOLINT: returned as an Error

  constexpr bool ok() const { return error_ == Error::kNone; }

  // The words a message quotes; empty for success.
  constexpr std::string_view text() const {
    switch (error_) {
      case Error::kNone:
        return {};
      case Error::kOutOfRange:
        return "input is out of range";
      case Error::kInvalidCharacters:
        return "input contains invalid characters";
      case Error::kPrematureEnd:
        return "premature end of input";
      case Error::kTrailingInput:
        return "trailing input";
      case Error::kInvalidFloat:
        return "invalid float literal";
    }
    return {};
  }

  friend constexpr bool operator==(FieldResult, FieldResult) = default;

 private:
  Error error_ = Error::kNone;
};

}  // namespace zrk_tm_temp
