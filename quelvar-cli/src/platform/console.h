#pragma once
// The standard streams as the console-facing parts of quelvar use them: whether a
// person sits at standard input, raw reads from it, results written straight to
// standard output, and error lines and prompts written straight to standard error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/system_error.h"

namespace quelvar::platform {

/// Whether standard input is an interactive terminal.
bool standard_input_is_terminal();

/// Reads what standard input gives next into into, at most into.size() bytes, a read
/// interrupted by a signal being tried again. The number of bytes read; 0 at its end.
SystemResult<std::size_t> read_standard_input(std::span<std::uint8_t> into);

/// Writes all of text on standard output, a write interrupted by a signal being tried
/// again; the system's error when it cannot.
SystemResult<void> write_standard_output(std::string_view text);

/// Writes text on standard error in a single write, so that concurrent writers on the
/// same terminal cannot split it. What does not go out is dropped.
void write_standard_error_at_once(std::string_view text);

/// Writes text on standard error, unbuffered, so that it is on the console before the
/// next read begins. A failure to write is dropped: there is nowhere left to say it.
void write_standard_error(std::string_view text);

}  // namespace quelvar::platform
