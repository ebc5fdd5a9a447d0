// OwnedText: the date and time texts of a TMtemp. Nearly every such text is
// at most 15 bytes ("15.03.2024", "12:34:56.789123"), so it is held inside
// the 16-byte object and a reading needs no allocation; a longer text goes
// to the heap. A short text has 16 readable bytes at its start, which the
// readings of plain series (reading_source) copy in one move.
#pragma once

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace zrk_tm_temp {

class OwnedText {
 public:
  static constexpr std::size_t kInlineCapacity = 15;

  OwnedText() noexcept { bytes_[kTag] = 0; }
  OwnedText(std::string_view text) { assign(text); }  // NOLINT: implicit like std::string
  OwnedText(const char* text) : OwnedText(std::string_view(text)) {}         // NOLINT
  OwnedText(const std::string& text) : OwnedText(std::string_view(text)) {}  // NOLINT
  OwnedText(const OwnedText& other) { assign(other.view()); }
  OwnedText(OwnedText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[kTag] = 0;
  }
  OwnedText& operator=(const OwnedText& other) {
    if (this != &other) {
      OwnedText copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  OwnedText& operator=(OwnedText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.bytes_[kTag] = 0;
    }
    return *this;
  }
  ~OwnedText() { release(); }

  // The same as OwnedText(text) for a text followed by padding: 16 bytes
  // from text.data() must be readable. A short text is then copied in one
  // fixed-size move.
  static OwnedText from_padded(std::string_view text) {
    OwnedText owned;
    if (text.size() <= kInlineCapacity) {
      std::memcpy(owned.bytes_, text.data(), sizeof owned.bytes_);
      owned.bytes_[kTag] = static_cast<char>(text.size());
    } else {
      owned.assign_on_heap(text);
    }
    return owned;
  }

  std::size_t size() const noexcept {
    return on_heap() ? heap_size() : static_cast<unsigned char>(bytes_[kTag]);
  }
  bool empty() const noexcept { return size() == 0; }
  const char* data() const noexcept { return on_heap() ? heap_data() : bytes_; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT

  friend bool operator==(const OwnedText& a, std::string_view b) noexcept {
    return a.view() == b;
  }

 private:
  // Inline: the text in bytes 0..14, its length in byte 15. On the heap:
  // the pointer in bytes 0..7, the length in bytes 8..14 (low byte first),
  // and kHeapTag in byte 15.
  static constexpr std::size_t kTag = 15;
  static constexpr unsigned char kHeapTag = 0x80;
  static_assert(sizeof(char*) <= 8);

  bool on_heap() const noexcept {
    return static_cast<unsigned char>(bytes_[kTag]) == kHeapTag;
  }
  char* heap_data() const noexcept {
    char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::size_t heap_size() const noexcept {
    std::size_t n = 0;
    for (std::size_t i = 0; i < 7; ++i) {
      n |= std::size_t{static_cast<unsigned char>(bytes_[8 + i])} << (8 * i);
    }
    return n;
  }
  void assign(std::string_view text) {
    if (text.size() > kInlineCapacity) return assign_on_heap(text);
    std::memcpy(bytes_, text.data(), text.size());
    bytes_[kTag] = static_cast<char>(text.size());
  }
  void release() noexcept {
    if (on_heap()) release_heap();
    bytes_[kTag] = 0;
  }
  void assign_on_heap(std::string_view text);
  void release_heap() noexcept;

  alignas(8) char bytes_[16];
};

std::ostream& operator<<(std::ostream& out, const OwnedText& text);

}  // namespace zrk_tm_temp
