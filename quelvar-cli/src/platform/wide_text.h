#pragma once
// Text as Windows hands it out (UTF-16 in wchar_t) and as quelvar works with it (UTF-8).
// Used only by the Windows implementations in this folder.

#include <string>
#include <string_view>

#include "foundation/utf8.h"

namespace quelvar::platform {

/// Appends wide as UTF-8 to out (any string type, a wiping one included, so that a
/// secret is never held in a string that does not wipe itself). A lone surrogate is
/// written as the three bytes of its value, which no UTF-8 reader accepts: text that was
/// not valid UTF-16 stays recognisably not valid Unicode.
template <class Text>
void append_wide_as_utf8(std::wstring_view wide, Text& out) {
  foundation::append_utf16_as_utf8(wide, out);
}

/// Appends well-formed UTF-8 text to out (any container of wchar_t, a wiping one
/// included) as UTF-16; false, with out left partly filled, when text is not UTF-8.
template <class Wide>
bool append_utf8_as_wide(std::string_view text, Wide& out) {
  while (!text.empty()) {
    const auto character = foundation::decode_utf8(text);
    if (!character) return false;
    const char32_t c = character->code_point;
    if (c >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
    text.remove_prefix(character->length);
  }
  return true;
}

/// wide as UTF-8, lone surrogates kept recognisable as above.
std::string wide_to_utf8(std::wstring_view wide);

/// text as UTF-16; each maximal ill-formed UTF-8 subpart becomes one U+FFFD.
std::wstring utf8_to_wide(std::string_view text);

}  // namespace quelvar::platform
