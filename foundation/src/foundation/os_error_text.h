#pragma once
// How both programs word an operating-system error: the system's own text, then
// " (os error N)".

#include <string>
#include <string_view>

namespace quelvar::foundation {

/// "No such file or directory (os error 2)" for ENOENT.
std::string os_error_text(int error_number);

/// The same form for a number the system describes itself (a Windows error code and
/// its message): "Access is denied. (os error 5)".
std::string os_error_text(std::string_view system_text, unsigned long error_number);

}  // namespace quelvar::foundation
