#include "api/curl_memory.h"

#include "foundation/wipe_memory.h"

#include <cstdlib>
#include <cstring>

#include "crypto/openssl_init.h"
#include "platform/curl_library.h"
#include "platform/wiping_heap.h"
#include "platform/wiping_heap_blocks.h"

namespace quelvar {
namespace {

struct CurlHeap {
  static void* allocate(std::size_t size) { return std::malloc(size); }
  static void release(void* block) { std::free(block); }
  static std::size_t usable_size(void* block) { return platform::heap_block_size(block); }
  // Where the process's own free already wipes (every build but the sanitizer's), a
  // second wipe here would only cost.
  static void wipe(void* block, std::size_t size) {
    if (!platform::heap_wipes_freed_blocks()) foundation::wipe_memory(block, size);
  }
};

void* wiping_malloc(size_t size) { return std::malloc(size); }
void* wiping_calloc(size_t count, size_t size) { return std::calloc(count, size); }
void wiping_free(void* block) { platform::release_wiped<CurlHeap>(block); }
void* wiping_realloc(void* block, size_t size) { return platform::resize_wiped<CurlHeap>(block, size); }

char* wiping_strdup(const char* text) {
  const size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

}  // namespace

CURLcode initialise_curl_with_wiped_memory(long flags) {
  if (!platform::load_curl()) return CURLE_FAILED_INIT;
  // curl asks OpenSSL to read its configuration as it starts, unless OpenSSL has
  // already started without it.
  ensure_openssl_started_without_configuration();
  return curl_global_init_mem(flags, &wiping_malloc, &wiping_free, &wiping_realloc, &wiping_strdup, &wiping_calloc);
}

}  // namespace quelvar
