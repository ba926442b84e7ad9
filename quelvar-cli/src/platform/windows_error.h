#pragma once
// A Windows error code as quelvar reports an operating-system error: the system's own
// text, then " (os error N)". Used only by the Windows implementations in this folder.

#include "core/cli_error.h"

namespace quelvar::platform {

/// The Io error for a Windows error code (a GetLastError value).
CliError windows_error(unsigned long code);
/// The Io error for the calling thread's last Windows error.
CliError last_windows_error();

}  // namespace quelvar::platform
