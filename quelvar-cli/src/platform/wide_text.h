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

/// wide as UTF-8, lone surrogates kept recognisable as above.
std::string wide_to_utf8(std::wstring_view wide);

/// text as UTF-16; each maximal ill-formed UTF-8 subpart becomes one U+FFFD.
std::wstring utf8_to_wide(std::string_view text);

}  // namespace quelvar::platform
