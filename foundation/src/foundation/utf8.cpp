/*
 * Decodes UTF-8 strictly and builds validation and lossy replacement on that one decoder. Both
 * walk the text by cutting each decoded character off its front. Validation stops at the first
 * failure, while the lossy form measures the invalid subpart, at least one byte long, and steps
 * over it.
 */
#include "foundation/utf8.h"

namespace quelvar::foundation {
namespace {

bool in_range(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

}  // namespace

std::size_t invalid_utf8_prefix_length(std::string_view text) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
  if (in_range(lead, 0xc2, 0xdf)) length = 2;
  else if (in_range(lead, 0xe0, 0xef)) {
    length = 3;
    // After e0 a second byte below a0 would be overlong; after ed one above 9f would make a
    // surrogate. So "\xed\xa0\x80" yields 1 here, not 3.
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (in_range(lead, 0xf0, 0xf4)) {
    length = 4;
    // Likewise, f0 needs 90 or more to reach U+10000, and f4 at most 8f to stay within U+10FFFF.
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else return 1;
  std::size_t n = 1;
  while (n < length && n < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    if (n == 1 ? !in_range(c, low, high) : !in_range(c, 0x80, 0xbf)) break;
    ++n;
  }
  return n;
}

std::optional<Utf8Character> decode_utf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Utf8Character{lead, 1};
  std::size_t length;
  std::uint32_t min;
  if (in_range(lead, 0xc2, 0xdf)) { length = 2; min = 0x80; }
  else if (in_range(lead, 0xe0, 0xef)) { length = 3; min = 0x800; }
  else if (in_range(lead, 0xf0, 0xf4)) { length = 4; min = 0x10000; }
  else return std::nullopt;
  if (text.size() < length) return std::nullopt;
  // The mask keeps the lead's payload bits: for e2 82 ac it is 0x0f, leaving 2, and the two
  // continuation bytes extend that to 0x82, then 0x20ac.
  std::uint32_t code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (!in_range(byte(i), 0x80, 0xbf)) return std::nullopt;
    code = code << 6 | (byte(i) & 0x3f);
  }
  // The minimum rejects overlong forms: e0 80 af comes to 0x2f, below 0x800.
  if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return std::nullopt;
  return Utf8Character{code, length};
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const auto character = decode_utf8(text);
    if (!character) return false;
    text.remove_prefix(character->length);
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  // Sized exactly before the first byte is written: the text may be a secret, and a
  // string that regrew would free a copy of what it held so far (each invalid byte
  // can take three).
  std::size_t size = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const auto character = decode_utf8(rest);
    const std::size_t length = character ? character->length : invalid_utf8_prefix_length(rest);
    size += character ? length : 3;
    rest.remove_prefix(length);
  }
  std::string out;
  out.reserve(size);
  // Must step exactly as the sizing loop did, or out could outgrow its reservation.
  while (!text.empty()) {
    if (const auto character = decode_utf8(text)) {
      out.append(text.substr(0, character->length));
      text.remove_prefix(character->length);
    } else {
      out += "\xef\xbf\xbd";
      text.remove_prefix(invalid_utf8_prefix_length(text));
    }
  }
  return out;
}

}  // namespace quelvar::foundation
