#pragma once
// WipingAllocator: a standard allocator that zeroes every block with wipe_memory
// before handing it back to the heap. Containers that can hold a secret (strings,
// answer bodies, record texts) take it as their allocator, so a regrowth or a release
// never leaves a copy of the secret in freed memory.

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "foundation/wipe_memory.h"

namespace quelvar::foundation {

template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    wipe_memory(block, count * sizeof(T));
    std::allocator<T>{}.deallocate(block, count);
  }

  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

/// A string whose heap storage is wiped when released. Its in-object storage (short
/// strings) is not: owners of secrets wipe that on destruction themselves.
using WipingString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
/// A byte vector whose storage is wiped when released.
using WipingBytes = std::vector<unsigned char, WipingAllocator<unsigned char>>;

}  // namespace quelvar::foundation
