// A fixed-capacity array of plain records in pages of its own. Pages are
// taken from the system only when first written and go back to it when the
// array is released, so an array that is mostly empty costs little and the
// allocator keeps no freed runs of readings.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace zrk_tm_temp {

template <typename T>
class MappedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  MappedArray() = default;
  // Throws std::bad_alloc when the system has no address space to give.
  // Past its first `small_bytes` the array asks for pages of 2 MiB where
  // the system has them: for an array that will be filled, a gigabyte is
  // then five hundred page faults instead of a quarter of a million, in a
  // sixth of the time. Its first bytes stay in small pages, so that an
  // array barely used touches little memory.
  explicit MappedArray(std::size_t capacity, std::size_t small_bytes = SIZE_MAX)
      : capacity_(capacity) {
    if (capacity == 0) return;
    void* pages = ::mmap(nullptr, bytes(), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<T*>(pages);
    const auto begin = reinterpret_cast<std::uintptr_t>(pages);
    const std::uintptr_t end = begin + bytes();
    if (small_bytes >= end - begin) return;
    // From the first boundary of a large page past the small ones.
    const std::uintptr_t large =
        (begin + small_bytes + kLargePage - 1) & ~std::uintptr_t{kLargePage - 1};
    if (large + kLargePage <= end) {
      (void)::madvise(static_cast<char*>(pages) + (large - begin), end - large,
                      MADV_HUGEPAGE);
    }
  }
  MappedArray(MappedArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  MappedArray& operator=(MappedArray&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  MappedArray(const MappedArray&) = delete;
  MappedArray& operator=(const MappedArray&) = delete;
  ~MappedArray() { release(); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool full() const { return size_ == capacity_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  // Only while not full.
  void push_back(const T& value) { data_[size_++] = value; }
  // Only to a smaller size.
  void shrink_to(std::size_t size) { size_ = size; }
  // Only within the capacity, once the records up to `size` are written
  // through data().
  void grow_to(std::size_t size) { size_ = size; }

  void release() {
    if (data_ != nullptr) ::munmap(data_, bytes());
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  static constexpr std::size_t kLargePage = std::size_t{2} << 20;

  std::size_t bytes() const { return capacity_ * sizeof(T); }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zrk_tm_temp
