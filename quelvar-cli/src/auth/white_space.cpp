#include "auth/white_space.h"

#include <cstdint>

namespace quelvar {
namespace {

bool is_white_space(std::uint32_t code) {
  return (code >= 0x09 && code <= 0x0d) || code == 0x20 || code == 0x85 || code == 0xa0 || code == 0x1680 ||
         (code >= 0x2000 && code <= 0x200a) || code == 0x2028 || code == 0x2029 || code == 0x202f ||
         code == 0x205f || code == 0x3000;
}

std::uint8_t byte_at(std::string_view text, std::size_t i) { return static_cast<std::uint8_t>(text[i]); }

// Decodes the well-formed sequence of `length` bytes at `start`; false when it is not one.
bool decode(std::string_view text, std::size_t start, std::size_t length, std::uint32_t& code) {
  if (start + length > text.size()) return false;
  const std::uint8_t lead = byte_at(text, start);
  static constexpr std::uint8_t kLeadMask[] = {0, 0x80, 0xe0, 0xf0};
  static constexpr std::uint8_t kLeadBits[] = {0, 0x00, 0xc0, 0xe0};
  if ((lead & kLeadMask[length]) != kLeadBits[length]) return false;
  code = length == 1 ? lead : lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte_at(text, start + i);
    if ((next & 0xc0) != 0x80) return false;
    code = code << 6 | (next & 0x3f);
  }
  // Every white-space character needs at most three bytes; longer or overlong
  // forms never count as white space.
  return (length == 1 && code < 0x80) || (length == 2 && code >= 0x80) || (length == 3 && code >= 0x800);
}

// Length of the white-space character that begins text, or 0.
std::size_t leading_white_space(std::string_view text) {
  for (std::size_t length = 1; length <= 3; ++length) {
    std::uint32_t code = 0;
    if (decode(text, 0, length, code) && is_white_space(code)) return length;
  }
  return 0;
}

// Length of the white-space character that ends text, or 0.
std::size_t trailing_white_space(std::string_view text) {
  for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
    std::uint32_t code = 0;
    if (decode(text, text.size() - length, length, code) && is_white_space(code)) return length;
  }
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (const std::size_t n = leading_white_space(text)) text.remove_prefix(n);
  while (const std::size_t n = trailing_white_space(text)) text.remove_suffix(n);
  return text;
}

}  // namespace quelvar
