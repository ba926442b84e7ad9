/*
 * Converts whole strings between UTF-16 and UTF-8, and unlike append_utf8_as_wide goes on past
 * ill-formed input.
 */
#include "platform/wide_text.h"

#include "foundation/utf8.h"

namespace quelvar::platform {

std::string wide_to_utf8(std::wstring_view wide) {
  std::string text;
  text.reserve(wide.size());
  append_wide_as_utf8(wide, text);
  return text;
}

std::wstring utf8_to_wide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  while (!text.empty()) {
    const auto character = foundation::decode_utf8(text);
    if (!character) {
      wide.push_back(L'\xFFFD');
      // The loop ends only if this length is at least one for ill-formed text.
      text.remove_prefix(foundation::invalid_utf8_prefix_length(text));
      continue;
    }
    const char32_t c = character->code_point;
    if (c < 0x10000) {
      wide.push_back(static_cast<wchar_t>(c));
    } else {
      // U+1F600 less 0x10000 is 0xF600: its top bits 0x3D give 0xD83D, its low ten bits 0x200 give
      // 0xDE00.
      wide.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    text.remove_prefix(character->length);
  }
  return wide;
}

}  // namespace quelvar::platform
