/*
 * Zeroes memory through explicit_bzero; a size of zero makes no call.
 */
#include "foundation/wipe_memory.h"

#include <string.h>

namespace quelvar::foundation {

void wipe_memory(void* data, std::size_t size) noexcept {
  if (size != 0) ::explicit_bzero(data, size);
}

}  // namespace quelvar::foundation
