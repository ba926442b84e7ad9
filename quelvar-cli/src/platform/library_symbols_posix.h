#pragma once
// Libraries the program opens when it first needs them rather than when it starts
// (libcurl, libcrypto): the library once per process, then its functions by name.

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace quelvar::platform {

/// Sets slot to the function called name in library (a handle from dlopen); false, and
/// slot null, when the library has no such function.
template <class Function>
bool resolve_library_function(void* library, Function*& slot, const char* name) {
  slot = reinterpret_cast<Function*>(dlsym(library, name));
  return slot != nullptr;
}

/// Inside the struct of one library's functions: a slot for each function of LIST (an
/// X-macro naming them), `bool complete`, and `bool resolve(void* library)` filling
/// every slot, false when one is missing.
#define QUELVAR_LIBRARY_FUNCTION_SLOTS(LIST) \
  LIST(QUELVAR_LIBRARY_FUNCTION_SLOT)         \
  bool complete = false;                      \
  bool resolve(void* library) {               \
    bool all = true;                          \
    LIST(QUELVAR_LIBRARY_FUNCTION_RESOLVE)    \
    return all;                               \
  }
#define QUELVAR_LIBRARY_FUNCTION_SLOT(name) decltype(&::name) name = nullptr;
#define QUELVAR_LIBRARY_FUNCTION_RESOLVE(name) \
  all = ::quelvar::platform::resolve_library_function(library, name, #name) && all;

/// The functions the program calls in one library, opened by the first call: Functions
/// holds QUELVAR_LIBRARY_FUNCTION_SLOTS, names the library in kLibrary and its binding
/// (RTLD_NOW or RTLD_LAZY) in kBinding; complete is set when the library opened and
/// every slot was filled.
template <class Functions>
const Functions& library_functions() {
  static Functions functions;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen(Functions::kLibrary, Functions::kBinding | RTLD_LOCAL);
    functions.complete = library != nullptr && functions.resolve(library);
  });
  return functions;
}

/// The same, for callers that only run after the library was found complete: a missing
/// library there is a programming error, which ends the process.
template <class Functions>
const Functions& loaded_library_functions() {
  const Functions& functions = library_functions<Functions>();
  if (!functions.complete) std::abort();
  return functions;
}

}  // namespace quelvar::platform
