#pragma once
// How the Windows console services tell a person's terminal from a pipe or file.

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "foundation/secret_buffer.h"

namespace quelvar::platform {

/// What one read from the console leaves for the next.
struct ConsoleReadCarry {
  /// A high surrogate that ended the last read, waiting for its low half; 0 if none.
  wchar_t high_surrogate = 0;
  /// Whether the next read begins a line.
  bool at_line_start = true;
};

/// Appends one read from the console (what ReadConsoleW gave) to out as the bytes
/// standard input yields: UTF-8, converted as a whole, so that a character outside the
/// BMP (two UTF-16 units) stays one, even when the read ends between its halves; and
/// the console's CR LF made LF, as a POSIX terminal gives it. A line that begins with
/// Ctrl-Z (0x1A) ends the input, as the C runtime reads a console: false then, out
/// holding what came before that line and the rest of the read dropped. Anywhere else
/// Ctrl-Z is a character like any other.
bool append_console_read(std::wstring_view read, ConsoleReadCarry& carry, foundation::SecretString& out);

/// How many of the first units of text one WriteConsoleW call is given, at most limit
/// (limit >= 2): never a high surrogate without the low one after it, which the console
/// would show as two broken characters.
std::size_t console_write_chunk(std::wstring_view text, std::size_t limit);

/// Whether a pipe's name (its full name or only what follows the last backslash) is the
/// one an MSYS or Cygwin terminal gives the pipes behind its pseudo-console: it begins
/// with "msys-" or "cygwin-" and holds "-pty".
bool names_terminal_pipe(std::wstring_view pipe_name);

/// Whether handle is a console, or a pipe so named.
bool handle_is_terminal(HANDLE handle);

/// Whether handle is a console (text to it goes out as UTF-16, not as bytes).
bool handle_is_console(HANDLE handle);

}  // namespace quelvar::platform
