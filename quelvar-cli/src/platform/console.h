#pragma once
// Standard input and standard error as the console-facing parts of quelvar use them:
// whether a person sits at standard input, raw reads from it, and prompts written
// straight to standard error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"

namespace quelvar::platform {

/// Whether standard input is an interactive terminal.
bool standard_input_is_terminal();

/// Reads what standard input gives next into into, at most into.size() bytes, a read
/// interrupted by a signal being tried again. The number of bytes read; 0 at its end.
Result<std::size_t> read_standard_input(std::span<std::uint8_t> into);

/// Writes text on standard error, unbuffered, so that it is on the console before the
/// next read begins. A failure to write is dropped: there is nowhere left to say it.
void write_standard_error(std::string_view text);

}  // namespace quelvar::platform
