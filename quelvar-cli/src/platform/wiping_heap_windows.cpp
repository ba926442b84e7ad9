#include "platform/wiping_heap.h"

#include <windows.h>

#include <malloc.h>
#include <stdlib.h>

#include "platform/wiping_heap_blocks.h"

// The C runtime's own free and realloc: every other reference to them, in this program
// and in every library linked into it, is sent to the __wrap_ versions below by the
// linker (-Wl,--wrap=free,--wrap=realloc).
extern "C" {
void __real_free(void* block);
}

namespace quelvar::platform {
namespace {

struct RuntimeHeap {
  static void* allocate(std::size_t size) { return std::malloc(size); }
  static void release(void* block) { __real_free(block); }
  static std::size_t usable_size(void* block) { return _msize(block); }
  static void wipe(void* block, std::size_t size) { SecureZeroMemory(block, size); }
};

}  // namespace

bool heap_wipes_freed_blocks() { return true; }

}  // namespace quelvar::platform

extern "C" {

void __wrap_free(void* block) { quelvar::platform::release_wiped<quelvar::platform::RuntimeHeap>(block); }

void* __wrap_realloc(void* block, size_t size) {
  return quelvar::platform::resize_wiped<quelvar::platform::RuntimeHeap>(block, size);
}

}  // extern "C"
