#pragma once
// The one way both programs zero memory that held a secret: through the system's own
// call that the compiler may not leave out as a dead store (explicit_bzero,
// SecureZeroMemory), so no third-party library is needed this low.

#include <cstddef>

namespace quelvar::foundation {

/// Zeroes size bytes at data, even when nothing reads them again.
void wipe_memory(void* data, std::size_t size) noexcept;

}  // namespace quelvar::foundation
