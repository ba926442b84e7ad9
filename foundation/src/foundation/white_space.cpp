#include "foundation/white_space.h"

#include "foundation/utf8.h"

namespace quelvar::foundation {
namespace {

// Length of the white-space character at the start of text, or 0 if there is none.
std::size_t leading_white_space_length(std::string_view text) {
  const auto character = decode_utf8(text);
  return character && is_white_space(character->code_point) ? character->length : 0;
}

// Length of the white-space character at the end of text, or 0 if there is none.
std::size_t trailing_white_space_length(std::string_view text) {
  // Every white-space character is at most three bytes long in UTF-8.
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    const auto character = decode_utf8(text.substr(text.size() - n));
    if (character && character->length == n && is_white_space(character->code_point)) return n;
  }
  return 0;
}

}  // namespace

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = leading_white_space_length(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_white_space_length(text)) text.remove_suffix(n);
  return text;
}

}  // namespace quelvar::foundation
