#pragma once
// Text as Windows hands it out (UTF-16 in wchar_t) and as quelvar works with it (UTF-8).
// Used only by the Windows implementations in this folder.

#include <string>
#include <string_view>

namespace quelvar::platform {

/// Appends wide as UTF-8 to out (any string type, a wiping one included, so that a
/// secret is never held in a string that does not wipe itself). A lone surrogate is
/// written as the three bytes of its value, which no UTF-8 reader accepts: text that was
/// not valid UTF-16 stays recognisably not valid Unicode.
template <class Text>
void append_wide_as_utf8(std::wstring_view wide, Text& out) {
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char16_t>(wide[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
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
}

/// wide as UTF-8, lone surrogates kept recognisable as above.
std::string wide_to_utf8(std::wstring_view wide);

/// text as UTF-16; each maximal ill-formed UTF-8 subpart becomes one U+FFFD.
std::wstring utf8_to_wide(std::string_view text);

}  // namespace quelvar::platform
