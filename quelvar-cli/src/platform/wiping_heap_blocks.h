#pragma once
// How free and realloc wipe, over any heap: Heap gives allocate, release, usable_size
// and wipe (one that the compiler keeps). Each system's wiping_heap file brings its
// heap; the tests bring one that records what it is given back.

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quelvar::platform {

/// Wipes the whole usable size of block (all the heap handed out for it, which may be
/// more than was asked), then gives it back.
template <typename Heap>
void release_wiped(void* block) {
  if (block == nullptr) return;
  Heap::wipe(block, Heap::usable_size(block));
  Heap::release(block);
}

/// realloc that never leaves bytes behind. A block that grows moves to a new one and
/// the old is wiped: the heap's own realloc would free it unwiped after copying. A
/// block cut to less than half is moved too, since cutting in place would hand back
/// the cut-off end as it is; otherwise the block is kept as it is.
template <typename Heap>
void* resize_wiped(void* block, std::size_t size) {
  if (block == nullptr) return Heap::allocate(size);
  if (size == 0) {
    release_wiped<Heap>(block);
    return nullptr;
  }
  const std::size_t usable = Heap::usable_size(block);
  if (size <= usable && size >= usable / 2) return block;
  void* moved = Heap::allocate(size);
  if (moved == nullptr) return nullptr;  // the old block stays valid, as realloc leaves it
  std::memcpy(moved, block, std::min(size, usable));
  release_wiped<Heap>(block);
  return moved;
}

}  // namespace quelvar::platform
