#pragma once
// Removal of surrounding white space from UTF-8 text, by the Unicode White_Space
// property (the ASCII blanks and line breaks, NEL, NBSP, the U+2000 spaces, the line
// and paragraph separators, ideographic space), as the usual trim of text does.
// Codes, e-mails and hexadecimal answers are cleaned this way; passwords never are.

#include <string_view>

namespace quelvar {

std::string_view trim_white_space(std::string_view text);

}  // namespace quelvar
