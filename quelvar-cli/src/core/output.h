#pragma once
// Standard output for results. JSON results are pretty-printed with two-space
// indentation and end with one line feed; each result is written in one piece.

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quelvar {

/// Writes text to standard output in full (resuming interrupted writes).
Result<void> write_stdout(std::string_view text);
/// Writes JSON text to standard output: byte for byte to a pipe or file; at a terminal
/// with DEL and the C1 controls inside its strings written as \u escapes, the same
/// JSON value, so that no text in it can drive the terminal.
Result<void> write_json_stdout(std::string_view json);
/// Writes a JSON value pretty-printed (two spaces) followed by "\n", as
/// write_json_stdout writes.
Result<void> print_json(const nlohmann::json& value);
Result<void> print_json(const nlohmann::ordered_json& value);

/// "Display form" of a path: its text with non-UTF-8 sequences replaced by U+FFFD.
std::string path_display(const std::filesystem::path& path);

}  // namespace quelvar
