#include "api/curl_memory.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>

#include "crypto/openssl_init.h"
#include "platform/curl_library.h"

namespace quelvar {
namespace {

void wipe_block(void* block) {
  if (block) sodium_memzero(block, platform::heap_block_size(block));
}

void* wiping_malloc(size_t size) { return std::malloc(size); }
void* wiping_calloc(size_t count, size_t size) { return std::calloc(count, size); }

char* wiping_strdup(const char* text) {
  const size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

void wiping_free(void* block) {
  wipe_block(block);
  std::free(block);
}

// Always moves to a new block, so the old one can be wiped: growing in place would
// be no loss, but shrinking in place would hand the cut-off bytes back unwiped.
void* wiping_realloc(void* block, size_t size) {
  if (!block) return std::malloc(size);
  void* moved = std::malloc(size > 0 ? size : 1);
  if (!moved) return nullptr;  // the old block stays valid, as realloc leaves it
  const size_t kept = platform::heap_block_size(block);
  std::memcpy(moved, block, kept < size ? kept : size);
  wiping_free(block);
  return moved;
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
