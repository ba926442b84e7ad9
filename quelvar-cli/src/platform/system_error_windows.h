#pragma once
// A Windows error code as the platform layer reports it: the code with the system's
// own text. Used only by the Windows implementations in this folder.

#include "platform/system_error.h"

namespace quelvar::platform {

/// The SystemError for a Windows error code (a GetLastError value).
SystemError windows_error(unsigned long code);
/// The SystemError for the calling thread's last Windows error.
SystemError last_windows_error();

}  // namespace quelvar::platform
