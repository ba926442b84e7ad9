#pragma once
// libcurl, as each system provides it. On Linux the program is not linked against it:
// it is loaded when the first request is made, and the curl functions the client
// calls forward to it (curl_library_posix.cpp says why). On Windows it is linked in
// statically, so it is always there.

#include <cstddef>

namespace quelvar::platform {

/// Makes libcurl's functions callable; false when the library cannot be had, and then
/// no curl function but curl_easy_strerror may be called.
bool load_curl();

/// The usable size of a block from std::malloc: all the heap handed out for it, which
/// may be more than was asked.
std::size_t heap_block_size(void* block);

}  // namespace quelvar::platform
