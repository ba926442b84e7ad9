#pragma once
// curl's own memory (its copy of every header line, among them "Authorization: DPoP
// <token>", and the request it writes) comes from allocation functions that wipe
// every block, its whole usable size, before it is freed or moved. Where the
// program's heap wipes every block itself (platform/wiping_heap.h) this is done twice
// for curl's few blocks; where the sanitizer owns the heap it is the only wipe, and
// the TLS and HTTP/2 libraries, which allocate on their own, are not covered there.

#include <curl/curl.h>

namespace quelvar {

/// curl_global_init with those allocation functions, after making libcurl callable;
/// CURLE_FAILED_INIT when the library cannot be had. Called once per process.
CURLcode initialise_curl_with_wiped_memory(long flags);

}  // namespace quelvar
