#pragma once
// UTF-8 as both programs read it: strict decoding (no overlong form, no surrogate,
// nothing beyond U+10FFFF), validation, the lossy form that replaces what is not
// UTF-8 with U+FFFD, and the conversions to and from UTF-16 (Windows' wide text).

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
/// Appends the UTF-8 form of a code point to out (any string type, a wiping one
/// included). A surrogate gets the three bytes of its value, which no UTF-8 reader
/// accepts, so text that was not valid UTF-16 stays recognisably invalid.
template <class Text>
void append_utf8(Text& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

/// Appends UTF-16 text (units of any 16-bit-or-wider type, as Windows hands them out)
/// as UTF-8 to out. A surrogate pair becomes its code point; a lone surrogate keeps
/// the three bytes of its value (see append_utf8).
template <class Unit, class Text>
void append_utf16_as_utf8(std::basic_string_view<Unit> units, Text& out) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = static_cast<char16_t>(units[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size()) {
      const char32_t low = static_cast<char16_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    append_utf8(out, c);
  }
}

/// Appends UTF-8 text as UTF-16 to out (any container of 16-bit-or-wider units, as
/// Windows takes them, a wiping one included). Each maximal invalid UTF-8 subpart
/// becomes one U+FFFD, the rule of utf8_lossy. Whether text was well-formed: a caller
/// that must not hand on a replaced text refuses it when false.
template <class Units>
bool append_utf8_as_utf16(std::string_view text, Units& out) {
  using Unit = typename Units::value_type;
  bool well_formed = true;
  while (!text.empty()) {
    const auto character = decode_utf8(text);
    if (!character) well_formed = false;
    const char32_t c = character ? character->code_point : 0xFFFD;
    if (c >= 0x10000) {
      out.push_back(static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<Unit>(c));
    }
    text.remove_prefix(character ? character->length : invalid_utf8_prefix_length(text));
  }
  return well_formed;
}

/// text as wide (UTF-16) text, invalid UTF-8 replaced as in append_utf8_as_utf16.
inline std::wstring utf8_to_wide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  append_utf8_as_utf16(text, wide);
  return wide;
}

/// wide (UTF-16) text as UTF-8, lone surrogates kept recognisable (append_utf8).
inline std::string wide_to_utf8(std::wstring_view wide) {
  std::string text;
  text.reserve(wide.size());
  append_utf16_as_utf8(wide, text);
  return text;
}

}  // namespace quelvar::foundation
