#pragma once
// How both programs word an operating-system error: the system's own text, then
// " (os error N)".

#include <string>

namespace quelvar::foundation {

/// "No such file or directory (os error 2)" for ENOENT.
std::string os_error_text(int error_number);

}  // namespace quelvar::foundation
