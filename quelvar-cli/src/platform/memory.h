#pragma once
// Memory taken from the operating system directly rather than from the heap: large
// working memory for a computation over secrets (Argon2's blocks), and reservations of
// address space whose pages are committed as a buffer grows (answer bodies, the lists
// of a large vault). Both are kept out of core dumps, and large pages are asked for
// where the system has them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace quelvar::platform {

/// size bytes of zeroed, readable and writable memory of its own, left out of core
/// dumps where the system allows it; nullptr when the memory cannot be had.
std::uint8_t* map_working_memory(std::size_t size);

/// Gives back memory from map_working_memory, with the size it was asked with. The
/// caller wipes it first: nothing here does.
void unmap_working_memory(std::uint8_t* memory, std::size_t size);

/// The page size reservations are aligned to and sized in: a huge page, so a buffer
/// of tens of megabytes costs tens of page faults rather than thousands.
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

/// size rounded up to whole huge pages.
inline std::size_t rounded_to_pages(std::size_t size) {
  return (size + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
}

/// Address space of size bytes aligned to `alignment` (a power of two), not yet
/// usable; nullptr when none can be had.
char* reserve_pages(std::size_t size, std::size_t alignment = kHugePageSize);
/// Makes size bytes from start usable (zero); false when the system refuses.
bool commit_pages(char* start, std::size_t size);
/// Gives a whole reservation back.
void release_pages(char* start, std::size_t size);
/// Gives back the memory of the whole pages inside [start, start + size) of a
/// committed reservation, which its owner will not touch again.
void discard_pages(char* start, std::size_t size);

/// A standard allocator that gives blocks of a megabyte or more pages of their own,
/// and smaller ones from the heap. For the lists of a large vault, which hold no
/// secret.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  static constexpr std::size_t kPagedFrom = std::size_t{1} << 20;

  LargeBlockAllocator() noexcept = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kPagedFrom) return std::allocator<T>{}.allocate(count);
    char* start = reserve_pages(rounded_to_pages(bytes));
    if (!start) throw std::bad_alloc();
    if (!commit_pages(start, rounded_to_pages(bytes))) {
      release_pages(start, rounded_to_pages(bytes));
      throw std::bad_alloc();
    }
    return reinterpret_cast<T*>(start);
  }
  void deallocate(T* block, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kPagedFrom) return std::allocator<T>{}.deallocate(block, count);
    release_pages(reinterpret_cast<char*>(block), rounded_to_pages(bytes));
  }

  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept { return true; }
};

}  // namespace quelvar::platform
