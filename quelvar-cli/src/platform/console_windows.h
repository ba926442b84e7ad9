#pragma once
// How the Windows console services tell a person's terminal from a pipe or file.

#include <windows.h>

#include <string_view>

namespace quelvar::platform {

/// Whether a pipe's name (its full name or only what follows the last backslash) is the
/// one an MSYS or Cygwin terminal gives the pipes behind its pseudo-console: it begins
/// with "msys-" or "cygwin-" and holds "-pty".
bool names_terminal_pipe(std::wstring_view pipe_name);

/// Whether handle is a console, or a pipe so named.
bool handle_is_terminal(HANDLE handle);

/// Whether handle is a console (text to it goes out as UTF-16, not as bytes).
bool handle_is_console(HANDLE handle);

}  // namespace quelvar::platform
