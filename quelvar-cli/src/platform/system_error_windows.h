#pragma once
// Windows error codes worded as quelvar words every operating-system error: the
// system's own text, then " (os error N)".

#include "core/cli_error.h"

namespace quelvar::platform {

/// "The system cannot find the file specified. (os error 2)" for ERROR_FILE_NOT_FOUND.
std::string system_error_text(unsigned long code);

/// An Io error carrying system_error_text(code).
CliError io_error_from_system(unsigned long code);

/// The same for the calling thread's last error (GetLastError).
CliError io_error_from_last_error();

}  // namespace quelvar::platform
