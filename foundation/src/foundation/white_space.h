#pragma once
// Trimming of Unicode white space (the White_Space property: ASCII blanks and line
// breaks, NEL, no-break space, the typographic spaces, line and paragraph separators,
// ideographic space). Texts that users type or services send may carry any of them.

#include <string_view>

namespace quelvar {

/// Length of the white-space character at the start of text, or 0 if there is none.
std::size_t leading_whitespace_length(std::string_view text);
/// Length of the white-space character at the end of text, or 0 if there is none.
std::size_t trailing_whitespace_length(std::string_view text);

/// text without white space at either end. Invalid UTF-8 is never white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace quelvar
