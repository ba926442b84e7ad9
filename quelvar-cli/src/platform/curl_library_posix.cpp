// libcurl, loaded when the first request is made rather than when the program starts.
//
// Debian's libcurl pulls in some thirty libraries (TLS, Kerberos, LDAP, IDN, ...)
// whose loading and constructors cost far more than everything else quelvar does
// before its first request; commands that never reach the network (--version, help,
// device init, lock, every parse error) should not pay for them. So the program is
// not linked against libcurl: this file defines the few curl functions the client
// calls, and each forwards to the real one, resolved from "libcurl.so.4" on first use.
//
// The variadic setters forward their one argument by the type libcurl itself reads
// for that option, which the option number encodes (CURLOPTTYPE_* ranges).

// The definitions below must not be rewritten by curl's type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include "platform/curl_library.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <malloc.h>

#include <cstdarg>
#include <cstdlib>

#include "platform/library_symbols_posix.h"

namespace {

// Every curl function the client calls, once.
#define QUELVAR_CURL_FUNCTIONS(X) \
  X(curl_global_init_mem) \
  X(curl_easy_init) \
  X(curl_easy_setopt) \
  X(curl_easy_getinfo) \
  X(curl_easy_reset) \
  X(curl_easy_cleanup) \
  X(curl_easy_strerror) \
  X(curl_multi_init) \
  X(curl_multi_setopt) \
  X(curl_multi_add_handle) \
  X(curl_multi_remove_handle) \
  X(curl_multi_socket_action) \
  X(curl_multi_info_read) \
  X(curl_multi_cleanup) \
  X(curl_multi_strerror) \
  X(curl_slist_append) \
  X(curl_slist_free_all)

struct CurlLibrary {
  static constexpr const char* kLibrary = "libcurl.so.4";
  // Lazily bound: the library and its thirty-odd dependencies export thousands of
  // functions, of which a transfer calls only a small part; binding them all up front
  // costs about 1.3 ms of every network command. Our own entry points are looked up
  // by resolve, so a missing one still fails at the load rather than mid-transfer.
  static constexpr int kBinding = RTLD_LAZY;
  QUELVAR_LIBRARY_FUNCTION_SLOTS(QUELVAR_CURL_FUNCTIONS)
};

const CurlLibrary& curl_library() { return quelvar::platform::library_functions<CurlLibrary>(); }

// Every other call comes after a successful load_curl: the transport makes no handle
// before that, so a missing library here is a programming error.
const CurlLibrary& loaded() { return quelvar::platform::loaded_library_functions<CurlLibrary>(); }

template <class Setter, class Handle, class Option>
auto forward_one_argument(Setter setter, Handle handle, Option option, va_list args) {
  const long type_base = static_cast<long>(option) / 10000 * 10000;
  switch (type_base) {
    case CURLOPTTYPE_LONG:
      return setter(handle, option, va_arg(args, long));
    case CURLOPTTYPE_FUNCTIONPOINT:
      return setter(handle, option, va_arg(args, void (*)()));
    case CURLOPTTYPE_OFF_T:
      return setter(handle, option, va_arg(args, curl_off_t));
    default:  // CURLOPTTYPE_OBJECTPOINT, CURLOPTTYPE_BLOB
      return setter(handle, option, va_arg(args, void*));
  }
}

}  // namespace

namespace quelvar::platform {

bool load_curl() { return curl_library().complete; }

std::size_t heap_block_size(void* block) { return malloc_usable_size(block); }

}  // namespace quelvar::platform

extern "C" {

CURLcode curl_global_init_mem(long flags, curl_malloc_callback m, curl_free_callback f, curl_realloc_callback r,
                              curl_strdup_callback s, curl_calloc_callback c) {
  return loaded().curl_global_init_mem(flags, m, f, r, s, c);
}

CURL* curl_easy_init(void) { return loaded().curl_easy_init(); }

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  va_list args;
  va_start(args, option);
  const CURLcode code = forward_one_argument(loaded().curl_easy_setopt, curl, option, args);
  va_end(args);
  return code;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  va_list args;
  va_start(args, info);
  void* result = va_arg(args, void*);  // every CURLINFO takes a pointer to its result
  va_end(args);
  return loaded().curl_easy_getinfo(curl, info, result);
}

void curl_easy_reset(CURL* curl) { loaded().curl_easy_reset(curl); }
void curl_easy_cleanup(CURL* curl) { loaded().curl_easy_cleanup(curl); }

const char* curl_easy_strerror(CURLcode code) {
  const CurlLibrary& library = curl_library();
  return library.complete ? library.curl_easy_strerror(code) : "libcurl.so.4 could not be loaded";
}

CURLM* curl_multi_init(void) { return loaded().curl_multi_init(); }

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  va_list args;
  va_start(args, option);
  const CURLMcode code = forward_one_argument(loaded().curl_multi_setopt, multi, option, args);
  va_end(args);
  return code;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) { return loaded().curl_multi_add_handle(multi, curl); }
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) { return loaded().curl_multi_remove_handle(multi, curl); }
CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events, int* running) {
  return loaded().curl_multi_socket_action(multi, socket, events, running);
}
CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) { return loaded().curl_multi_info_read(multi, queued); }
CURLMcode curl_multi_cleanup(CURLM* multi) { return loaded().curl_multi_cleanup(multi); }
const char* curl_multi_strerror(CURLMcode code) { return loaded().curl_multi_strerror(code); }
struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
  return loaded().curl_slist_append(list, text);
}
void curl_slist_free_all(struct curl_slist* list) { loaded().curl_slist_free_all(list); }

}  // extern "C"
