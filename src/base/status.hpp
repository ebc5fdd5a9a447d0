// The result of every fallible operation.
#pragma once

#include <string>
#include <utility>

namespace zrk_tm_temp {

// Result of every fallible operation: success, or one complete message
// (UTF-8, no trailing line feed) that main prints as it is. Callers pass
// the first error up unchanged. The parsers of single fields return the
// smaller FieldResult (field_result.hpp), which the reader makes a message.
class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status error(std::string message) {
    Status s;
    s.failed_ = true;
    s.message_ = std::move(message);
    return s;
  }
  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  bool failed_ = false;
};

// The job cannot go on within the memory the process may use.
inline Status out_of_memory() {
  return Status::error("Error converting data: out of memory");
}

}  // namespace zrk_tm_temp
