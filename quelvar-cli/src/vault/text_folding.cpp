/*
 * Strips Unicode white space from both ends of UTF-8 text, and folds or compares text by its ASCII
 * letters alone. Trimming goes one character at a time, and the backward step hands its candidate
 * to the forward decoder, so both ends share one definition of white space. The trimmed result is
 * a view into the caller's bytes; the folded texts are copies.
 */
#include "vault/text_folding.h"

#include <cstdint>

namespace quelvar {
namespace {

bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Bytes of multi-byte UTF-8 characters are all 0x80 or above, so they pass through unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Without the unsigned step, bytes from 0x80 up would turn into huge values where char is signed.
std::uint32_t byte_at(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// Length of the white-space character that starts at i (0 when there is none). Every
// white-space character is ASCII or a well-formed 2- or 3-byte sequence.
std::size_t white_space_at(std::string_view text, std::size_t i) {
  const std::uint32_t b0 = byte_at(text, i);
  if (b0 < 0x80) return is_white_space(b0) ? 1 : 0;
  if (b0 >= 0xc2 && b0 <= 0xdf && i + 1 < text.size()) {
    const std::uint32_t b1 = byte_at(text, i + 1);
    // For example, C2 A0 gives 2 << 6 | 0x20 = 0xA0, the no-break space.
    if ((b1 & 0xc0) == 0x80 && is_white_space((b0 & 0x1f) << 6 | (b1 & 0x3f))) return 2;
    return 0;
  }
  if (b0 >= 0xe0 && b0 <= 0xef && i + 2 < text.size()) {
    const std::uint32_t b1 = byte_at(text, i + 1), b2 = byte_at(text, i + 2);
    if ((b1 & 0xc0) == 0x80 && (b2 & 0xc0) == 0x80 && is_white_space((b0 & 0x0f) << 12 | (b1 & 0x3f) << 6 | (b2 & 0x3f)))
      return 3;
  }
  return 0;
}

// Length of the white-space character that ends just before end (0 when there is none).
std::size_t white_space_before(std::string_view text, std::size_t end) {
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    const std::size_t start = end - length;
    if ((byte_at(text, start) & 0xc0) == 0x80) continue;
    // The lengths must agree: in a space followed by a stray 0x80, the space is 1 byte long, not
    // 2, so nothing is trimmed.
    return white_space_at(text, start) == length ? length : 0;
  }
  return 0;
}

}  // namespace

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = white_space_at(text, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t n = white_space_before(text, end);
    if (n == 0 || end - n < begin) break;
    end -= n;
  }
  // Text that is all white space leaves begin == end == size, which substr accepts and returns as
  // empty.
  return text.substr(begin, end - begin);
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Folding keeps the byte count, so differing sizes settle it, and b[i] below stays in range.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace quelvar
