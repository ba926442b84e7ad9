#pragma once
// The small text rules every module shares: case folding of the ASCII letters only
// (so non-ASCII letters always compare exactly), trimming of ASCII blanks, UTF-8
// decoding, and the making of outside text harmless before it reaches a terminal.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar {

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

/// One well-formed UTF-8 character: its code point and its length in bytes.
struct Utf8Character {
  std::uint32_t code_point;
  std::size_t length;
};
/// The well-formed character at the start of text (no overlong form, no surrogate,
/// nothing beyond U+10FFFF), or nullopt when text is empty or starts otherwise.
std::optional<Utf8Character> decode_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);
/// Text with each maximal invalid UTF-8 subpart replaced by one U+FFFD, as the usual
/// lossy decoders do.
std::string utf8_lossy(std::string_view text);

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
