/*
 * Trims Unicode white space from both ends of UTF-8 text without decoding the whole of it. Each
 * end is probed with slices of one to three bytes; a slice counts only if it is exactly one
 * well-formed white-space character. The trim repeats the probe until it returns 0, and its result
 * is a view into the caller's bytes.
 */
#include "core/white_space.h"

#include <cstdint>

namespace quelvar {
namespace {

bool is_whitespace_code_point(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// Every white-space code point is at most three bytes long in UTF-8, so only those
// forms are decoded; anything else (longer sequences, invalid bytes) is not a blank.
std::uint32_t decode_at_most_three(std::string_view bytes) {
  // Goes through unsigned char because a signed char such as 0xc2 would widen to 0xffffffc2 and
  // fail the range checks.
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
  if (bytes.size() == 1 && b(0) < 0x80) return b(0);
  const auto continuation = [&](std::size_t i) { return (b(i) & 0xc0) == 0x80; };
  if (bytes.size() == 2 && b(0) >= 0xc2 && b(0) <= 0xdf && continuation(1)) return (b(0) & 0x1f) << 6 | (b(1) & 0x3f);
  if (bytes.size() == 3 && b(0) >= 0xe0 && b(0) <= 0xef && continuation(1) && continuation(2)) {
    const std::uint32_t c = (b(0) & 0x0f) << 12 | (b(1) & 0x3f) << 6 | (b(2) & 0x3f);
    // Refuses overlong forms: E0 80 A0 would otherwise decode to 0x20 and pass for a space.
    if (c >= 0x800) return c;
  }
  return 0xffffffff;
}

}  // namespace

std::size_t leading_whitespace_length(std::string_view text) {
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n)
    if (is_whitespace_code_point(decode_at_most_three(text.substr(0, n)))) return n;
  return 0;
}

std::size_t trailing_whitespace_length(std::string_view text) {
  // A slice that starts inside a character begins with a continuation byte and is refused, so for
  // E3 80 80 (U+3000) only n = 3 matches.
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n)
    if (is_whitespace_code_point(decode_at_most_three(text.substr(text.size() - n)))) return n;
  return 0;
}

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = leading_whitespace_length(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_whitespace_length(text)) text.remove_suffix(n);
  return text;
}

}  // namespace quelvar
