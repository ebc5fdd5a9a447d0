// The heap side of OwnedText, for the rare text longer than 15 bytes.
#include "base/owned_text.hpp"

#include <memory>
#include <ostream>

namespace zrk_tm_temp {

void OwnedText::assign_on_heap(std::string_view text) {
  char* p = std::allocator<char>().allocate(text.size());
  std::memcpy(p, text.data(), text.size());
  std::memcpy(bytes_, &p, sizeof p);
  for (std::size_t i = 0; i < 7; ++i) {
    bytes_[8 + i] = static_cast<char>((text.size() >> (8 * i)) & 0xFF);
  }
  bytes_[kTag] = static_cast<char>(kHeapTag);
}

void OwnedText::release_heap() noexcept {
  std::allocator<char>().deallocate(heap_data(), heap_size());
}

std::ostream& operator<<(std::ostream& out, const OwnedText& text) {
  return out << text.view();
}

}  // namespace zrk_tm_temp
