#include "platform/curl_library.h"

#include <malloc.h>

namespace quelvar::platform {

// Linked in statically (with its TLS and HTTP/2 libraries): nothing to load.
bool load_curl() { return true; }

std::size_t heap_block_size(void* block) { return _msize(block); }

}  // namespace quelvar::platform
