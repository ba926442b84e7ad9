#pragma once
// curl's own memory (its copy of every header line, among them "Authorization: DPoP
// <token>", and the request it writes) comes from allocation functions that wipe
// every block, its whole usable size, before it is freed or moved. The TLS library
// and the HTTP/2 library allocate on their own and are not covered.

#include <curl/curl.h>

namespace quelvar {

/// curl_global_init with those allocation functions, after making libcurl callable;
/// CURLE_FAILED_INIT when the library cannot be had. Called once per process.
CURLcode initialise_curl_with_wiped_memory(long flags);

}  // namespace quelvar
