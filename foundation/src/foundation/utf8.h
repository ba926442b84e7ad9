#pragma once
// UTF-8 as both programs read it: strict decoding (no overlong form, no surrogate,
// nothing beyond U+10FFFF), validation, and the lossy form that replaces what is not
// UTF-8 with U+FFFD.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::foundation {

/// One well-formed UTF-8 character: its code point and its length in bytes.
struct Utf8Character {
  std::uint32_t code_point;
  std::size_t length;
};
/// The well-formed character at the start of text, or nullopt when text is empty or
/// starts otherwise.
std::optional<Utf8Character> decode_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);
/// Length of the maximal invalid subpart at the start of text (at least 1): a lead byte
/// and the continuation bytes that could still have completed it. Text must not be
/// empty and must not start with a well-formed character.
std::size_t invalid_utf8_prefix_length(std::string_view text);
/// Text with each maximal invalid UTF-8 subpart replaced by one U+FFFD, as the usual
/// lossy decoders do.
std::string utf8_lossy(std::string_view text);
/// Appends the UTF-8 form of a code point. A surrogate gets the three bytes of its
/// value, which no UTF-8 reader accepts, so text that was not valid UTF-16 stays
/// recognisably invalid.
void append_utf8(std::string& out, char32_t c);

}  // namespace quelvar::foundation
