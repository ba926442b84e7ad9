#pragma once
// The small text rules every module shares: case folding of the ASCII letters only
// (so non-ASCII letters always compare exactly), the clipping of outside text, and the
// making of outside text harmless before it reaches a terminal. UTF-8 decoding and the
// White_Space trim live in the foundation library and are named here for every module.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/utf8.h"
#include "foundation/white_space.h"

namespace quelvar {

using foundation::decode_utf8;
using foundation::invalid_utf8_prefix_length;
using foundation::is_valid_utf8;
using foundation::trim_white_space;
using foundation::Utf8Character;
using foundation::utf8_lossy;

/// The letter a to z turned into A to Z; every other byte unchanged.
char ascii_upper(char c);
/// The letter A to Z turned into a to z; every other byte unchanged.
char ascii_lower(char c);
/// Copy with the letters a to z turned into A to Z; every other byte unchanged.
std::string ascii_upper(std::string_view text);
/// Copy with the letters A to Z turned into a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);
/// Equality that ignores the case of the ASCII letters only.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

/// How many characters of outside text (a service's detail, an item id, a code) an
/// error or notice quotes at most.
inline constexpr std::size_t kOutsideTextLimit = 1000;
/// Outside text cut to its first limit characters, with "…" in place of the rest;
/// shorter text unchanged. Invalid UTF-8 becomes U+FFFD.
std::string clip_outside_text(std::string_view text, std::size_t limit = kOutsideTextLimit);
/// Text safe to write to a terminal: invalid UTF-8 becomes U+FFFD, and every C0 and
/// C1 control character and DEL is written as a visible \u escape (ESC as \u001b),
/// so that no byte of it can move the cursor, retitle the window or start a line.
std::string terminal_safe(std::string_view text);

}  // namespace quelvar
