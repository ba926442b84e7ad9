#pragma once
// UTF-16 as Windows hands it out, and UTF-8 as the host works with it.

#include <string>
#include <string_view>

namespace quelvar_desktop::platform {

/// UTF-16 to UTF-8. A lone surrogate is encoded on its own (three bytes that are not
/// well-formed UTF-8), so text that was not valid Unicode stays recognisable as such.
std::string wide_to_utf8(std::wstring_view wide);

/// UTF-8 to UTF-16; an ill-formed byte becomes U+FFFD.
std::wstring utf8_to_wide(std::string_view text);

}  // namespace quelvar_desktop::platform
