#include "platform/wiping_heap.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUELVAR_SANITIZER_OWNS_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELVAR_SANITIZER_OWNS_HEAP 1
#endif
#endif

#ifndef QUELVAR_SANITIZER_OWNS_HEAP

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <cerrno>

#include "platform/wiping_heap_blocks.h"

// The C library's own heap, under the names it exports for programs that define the
// allocation functions themselves.
extern "C" {
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void __libc_free(void* block) noexcept;
void* __libc_memalign(size_t alignment, size_t size) noexcept;
void* __libc_valloc(size_t size) noexcept;
void* __libc_pvalloc(size_t size) noexcept;
}

namespace quelvar::platform {
namespace {

struct CLibraryHeap {
  static void* allocate(std::size_t size) { return __libc_malloc(size); }
  static void release(void* block) { __libc_free(block); }
  static std::size_t usable_size(void* block) { return malloc_usable_size(block); }
  static void wipe(void* block, std::size_t size) {
    if (!mapped_alone(block)) explicit_bzero(block, size);
  }

  // A large block the C library mapped on its own goes back to the system when it is
  // freed, and the system hands out only zeroed pages: wiping it first would only
  // bring in every page of it that was never written (a parser's reserve, mostly),
  // which doubled the time and tripled the memory of listing a large vault. The C
  // library marks such a block in the size word just before it (bit 2), which its
  // own free reads to unmap it.
  static bool mapped_alone(void* block) { return (static_cast<const std::size_t*>(block)[-1] & 2) != 0; }
};

}  // namespace

bool heap_wipes_freed_blocks() { return true; }

}  // namespace quelvar::platform

// Every allocation function the C library has, so that none of its own can hand out
// or take back a block past these: the C library asks this of a program that replaces
// free. All but free and realloc only forward.
extern "C" {

void free(void* block) noexcept { quelvar::platform::release_wiped<quelvar::platform::CLibraryHeap>(block); }

void* realloc(void* block, size_t size) noexcept {
  return quelvar::platform::resize_wiped<quelvar::platform::CLibraryHeap>(block, size);
}

void* reallocarray(void* block, size_t count, size_t size) noexcept {
  size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, total);
}

void* malloc(size_t size) noexcept { return __libc_malloc(size); }
void* calloc(size_t count, size_t size) noexcept { return __libc_calloc(count, size); }
void* memalign(size_t alignment, size_t size) noexcept { return __libc_memalign(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) noexcept { return __libc_memalign(alignment, size); }
void* valloc(size_t size) noexcept { return __libc_valloc(size); }
void* pvalloc(size_t size) noexcept { return __libc_pvalloc(size); }

int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
  if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* aligned = __libc_memalign(alignment, size);
  if (aligned == nullptr) return ENOMEM;
  *block = aligned;
  return 0;
}

}  // extern "C"

#else

namespace quelvar::platform {

bool heap_wipes_freed_blocks() { return false; }

}  // namespace quelvar::platform

#endif
