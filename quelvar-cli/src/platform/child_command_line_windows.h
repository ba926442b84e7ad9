#pragma once
// The command line of the child of `run` on Windows. A Windows program receives one
// text and splits it itself; the C runtime and CommandLineToArgvW split it the same
// way, and the quoting here is the one both read back as the original arguments.
//
// A batch file (.bat, .cmd) is run by cmd.exe, which reads the whole line as a
// command first: "&", "|", "<", ">", "^" and parentheses are taken as text only
// inside double quotes, while "%" expands a variable even there and a double quote
// or a line break changes how the rest is read. Batch arguments are therefore put in
// double quotes when they hold any of the former, and refused when they hold any of
// the latter: no quoting makes them plain text for cmd.exe.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelvar::platform {

/// text as UTF-16; nullopt when it is not well-formed UTF-8 or holds a NUL, which no
/// command line can carry.
std::optional<std::wstring> command_line_text(std::string_view text);

/// Appends argument so that the C runtime and CommandLineToArgvW read it back as one
/// argument, unchanged.
void append_quoted_argument(std::wstring& line, std::wstring_view argument);

/// The command line of a program started directly: program in double quotes (its
/// name is read without backslash rules and can hold no double quote), then each
/// argument quoted as above.
std::wstring direct_command_line(std::wstring_view program, std::span<const std::wstring> args);

/// Whether path names a file CreateProcess would hand to cmd.exe: ".bat" or ".cmd",
/// in any case, once trailing dots and spaces are dropped as the file system does.
bool is_batch_file(std::wstring_view path);

/// Whether cmd.exe would read text as something other than plain text even inside
/// double quotes: it holds "%", a double quote, a line break or a NUL.
bool batch_cannot_carry(std::wstring_view text);

/// cmd.exe's command line to run batch with args (none of them batch_cannot_carry):
/// no AutoRun commands, no delayed expansion, the rest taken as it stands. A quoted
/// argument's trailing backslashes are doubled, so that a C-runtime program the batch
/// file passes %* to reads it back unchanged.
std::wstring batch_command_line(std::wstring_view batch, std::span<const std::wstring> args);

}  // namespace quelvar::platform
