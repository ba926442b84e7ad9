#include "platform/path_text.h"

#include "foundation/utf8.h"

namespace quelvar::platform {

// Converted here rather than by std::filesystem, whose narrow strings are in the ANSI
// code page and whose UTF-8 conversion throws on a lone surrogate.
std::filesystem::path path_from_text(std::string_view text) { return std::filesystem::path(foundation::utf8_to_wide(text)); }

std::string path_text(const std::filesystem::path& path) { return foundation::wide_to_utf8(path.native()); }

}  // namespace quelvar::platform
