#pragma once
// Memory in pages of its own, for the few large buffers of a command (an answer body,
// the lists of items and records of a large vault). A reservation is address space
// aligned to a huge page and marked for huge pages where the system offers them, so a
// buffer of tens of megabytes costs tens of page faults rather than thousands; its
// pages become usable memory when committed.

#include <cstddef>
#include <memory>
#include <new>

#include "platform/memory.h"

namespace quelvar {

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

/// Address space of size bytes (a multiple of kHugePageSize) aligned to a huge page,
/// not yet usable; nullptr when none can be had.
inline char* reserve_pages(std::size_t size) { return platform::reserve_pages(size, kHugePageSize); }
using platform::commit_pages;
using platform::discard_pages;
using platform::release_pages;

inline std::size_t rounded_to_pages(std::size_t size) {
  return (size + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
}

/// A standard allocator that gives blocks of a megabyte or more pages of their own,
/// and smaller ones from the heap. For lists that hold no secret.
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

}  // namespace quelvar
