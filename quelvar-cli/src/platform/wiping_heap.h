#pragma once
// The process's own heap wipes every block before it goes back: free, and realloc
// when it moves or cuts a block, overwrite all of the block's usable size with zeros
// first. So no freed block keeps a piece of a secret, whoever allocated it: this
// program, the standard library, or a library that allocates on its own (the TLS
// library's record buffers with a decrypted answer, the HTTP/2 library's header frames
// with the Authorization value, libcurl's copies of both, the JSON parser's scratch).
//
// On Linux the program defines the allocation functions itself: the executable's
// definitions come first in the dynamic linker's search, for every shared library,
// the libcurl loaded on first use included. They forward to the C library's own heap.
// On Windows every library is linked in statically and free and realloc are wrapped at
// link time (-Wl,--wrap). Builds with the address sanitizer leave the heap alone: the
// sanitizer owns it.

#include <cstddef>

namespace quelvar::platform {

/// True when this build's free and realloc wipe each block they give back.
bool heap_wipes_freed_blocks();

}  // namespace quelvar::platform
