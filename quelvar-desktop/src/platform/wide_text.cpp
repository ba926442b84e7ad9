#include "platform/wide_text.h"

#include <optional>

#include "unicode_text.h"

namespace quelvar_desktop::platform {

std::string wide_to_utf8(std::wstring_view wide) {
  std::string text;
  text.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = static_cast<char16_t>(wide[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      const char32_t low = static_cast<char16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    append_utf8(text, c);
  }
  return text;
}

std::wstring utf8_to_wide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::optional<char32_t> c = next_code_point(text, pos);
    const char32_t code_point = c ? *c : 0xFFFD;
    if (code_point >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((code_point - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(code_point);
    }
  }
  return wide;
}

}  // namespace quelvar_desktop::platform
