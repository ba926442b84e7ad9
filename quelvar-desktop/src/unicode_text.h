#pragma once
// The few Unicode facts the host needs: UTF-8 decoding, the White_Space and control
// classes used to trim and check origins, and full upper-casing of action names.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar_desktop {

/// Decodes the code point at `pos` and moves `pos` past it; an ill-formed sequence
/// yields nothing and moves `pos` by one byte.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

/// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

/// Appends the UTF-8 form of a code point (a surrogate gets the three bytes of its
/// value, which no UTF-8 reader accepts).
void append_utf8(std::string& out, char32_t c);

/// Unicode White_Space property (space, tab, line breaks, no-break spaces, ...).
bool is_white_space(char32_t c);

/// Control characters: U+0000 to U+001F and U+007F to U+009F.
bool is_control(char32_t c);

/// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

/// Full Unicode upper-case mapping (one character may become several, "ß" -> "SS"),
/// independent of any locale. Input must be valid UTF-8.
std::string to_upper_full(std::string_view text);

}  // namespace quelvar_desktop
