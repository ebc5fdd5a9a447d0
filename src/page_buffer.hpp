// Large byte buffers straight from the system. Faulting in fresh memory is a
// large share of the cost of converting a big file, so these ask for huge
// pages, and can give pages back early.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

namespace zrk_tm_temp {

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// Asks for huge pages on the whole 2 MiB pages inside [data, data + size).
inline void advise_huge_pages(const void* data, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first =
      (begin + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  const std::uintptr_t last = (begin + size) / kHugePageSize * kHugePageSize;
  if (last > first) {
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
}

// Reserves room for `count` elements as a hint: when the system cannot give
// that much address space, the vector just grows as it goes.
template <typename T>
void reserve_hint(std::vector<T>& v, std::size_t count) {
  if (count <= v.capacity()) return;
  try {
    v.reserve(count);
  } catch (const std::exception&) {
    return;
  }
  advise_huge_pages(v.data(), v.capacity() * sizeof(T));
}

class PageBuffer {
 public:
  PageBuffer() = default;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  ~PageBuffer() { unmap(); }

  // Makes room for at least `capacity` bytes, keeping the content. False
  // with errno set when the system refuses. With `fill_soon`, the memory of
  // a new mapping is faulted in at once, which costs less than faulting it
  // page by page while it is written.
  bool reserve(std::size_t capacity, bool fill_soon = false) {
    if (capacity <= capacity_) return true;
    capacity = (capacity + kPage - 1) / kPage * kPage;
    if (capacity < kMapThreshold) {
      // Small buffers come from the heap, which hands the same memory to
      // the next file of a directory job instead of faulting in new pages.
      auto grown = std::make_unique_for_overwrite<char[]>(capacity);
      if (size_ > 0) std::memcpy(grown.get(), data_, size_);
      heap_ = std::move(grown);
      data_ = heap_.get();
      capacity_ = capacity;
      return true;
    }
    void* grown = mapped_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                          : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) return false;
    if (!mapped_ && size_ > 0) std::memcpy(grown, data_, size_);
    heap_.reset();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    const bool fresh = !mapped_;
    mapped_ = true;
    advise_huge_pages(data_, capacity_);
    if (fresh && fill_soon) {
      // Only a hint: kernels before 5.14 refuse it, and then pages come in
      // as they are touched.
      ::madvise(data_, capacity_, kPopulateWrite);
    }
    return true;
  }

  // Hands the memory of the whole huge pages before `offset` back to the
  // system; those bytes must not be read again.
  void release_before(std::size_t offset) {
    if (!mapped_) return;
    const std::size_t end = offset / kHugePageSize * kHugePageSize;
    if (end > released_) {
      ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
      released_ = end;
    }
  }

  // Appends within the reserved capacity.
  void append(std::string_view bytes) {
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  void push_back(char c) { data_[size_++] = c; }

  char* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return size_; }
  void resize(std::size_t size) { size_ = size; }
  std::string_view view() const { return {data_, size_}; }

 private:
  static constexpr std::size_t kPage = 4096;
#ifdef MADV_POPULATE_WRITE
  static constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
  static constexpr int kPopulateWrite = 23;  // Linux 5.14
#endif
  static constexpr std::size_t kMapThreshold = std::size_t{16} << 20;

  void unmap() {
    if (mapped_) ::munmap(data_, capacity_);
  }

  std::unique_ptr<char[]> heap_;
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::size_t released_ = 0;
  bool mapped_ = false;
};

}  // namespace zrk_tm_temp
