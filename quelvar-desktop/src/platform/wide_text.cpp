/*
 * Converts UTF-16 to UTF-8 through the foundation library, and UTF-8 back one code point at a
 * time.
 */
#include "platform/wide_text.h"

#include <optional>

#include "unicode_text.h"

namespace quelvar_desktop::platform {

std::string wide_to_utf8(std::wstring_view wide) {
  std::string text;
  text.reserve(wide.size());
  quelvar::foundation::append_utf16_as_utf8(wide, text);
  return text;
}

std::wstring utf8_to_wide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::optional<char32_t> c = next_code_point(text, pos);
    // A failed decode still moves pos on by one byte, so the loop ends.
    const char32_t code_point = c ? *c : 0xFFFD;
    if (code_point >= 0x10000) {
      // U+1F600 minus 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
      wide += static_cast<wchar_t>(0xD800 + ((code_point - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(code_point);
    }
  }
  return wide;
}

}  // namespace quelvar_desktop::platform
