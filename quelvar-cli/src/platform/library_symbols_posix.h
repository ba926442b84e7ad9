#pragma once
// Libraries the program opens when it first needs them rather than when it starts
// (libcurl, libcrypto): their functions are looked up by name, one at a time.

#include <dlfcn.h>

namespace quelvar::platform {

/// Sets slot to the function called name in library (a handle from dlopen); false, and
/// slot null, when the library has no such function.
template <class Function>
bool resolve_library_function(void* library, Function*& slot, const char* name) {
  slot = reinterpret_cast<Function*>(dlsym(library, name));
  return slot != nullptr;
}

}  // namespace quelvar::platform
