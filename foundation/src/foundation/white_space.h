#pragma once
// Unicode white space (the White_Space property: ASCII blanks and line breaks, NEL,
// no-break space, the typographic spaces, line and paragraph separators, ideographic
// space) and its trim. Texts that users type, services send and browsers pass may
// carry any of them.

#include <cstdint>
#include <string_view>

namespace quelvar::foundation {

/// True for a code point with the White_Space property.
bool is_white_space(std::uint32_t code_point);

/// text without white space at either end. Invalid UTF-8 is never white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace quelvar::foundation
