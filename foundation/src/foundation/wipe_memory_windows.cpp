/*
 * Zeroes memory through SecureZeroMemory; a size of zero makes no call.
 */
#include "foundation/wipe_memory.h"

#include <windows.h>

namespace quelvar::foundation {

void wipe_memory(void* data, std::size_t size) noexcept {
  if (size != 0) SecureZeroMemory(data, size);
}

}  // namespace quelvar::foundation
