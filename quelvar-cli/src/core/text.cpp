#include "core/text.h"

namespace quelvar {
namespace {

bool is_control(std::uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7f && code_point <= 0x9f);
}

}  // namespace

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

std::string clip_outside_text(std::string_view text, std::size_t limit) {
  // Counted as utf8_lossy counts: each invalid subpart is one character (one U+FFFD),
  // so the cut never splits a character.
  std::size_t end = 0;
  for (std::size_t count = 0; count < limit && end < text.size(); ++count) {
    const std::string_view rest = text.substr(end);
    const auto character = decode_utf8(rest);
    end += character ? character->length : invalid_utf8_prefix_length(rest);
  }
  std::string clipped = utf8_lossy(text.substr(0, end));
  if (end < text.size()) clipped += "…";
  return clipped;
}

std::string terminal_safe(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string valid = utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  std::string_view rest = valid;
  while (!rest.empty()) {
    const Utf8Character character = *decode_utf8(rest);
    if (is_control(character.code_point)) {
      out += "\\u00";
      out += kHex[character.code_point >> 4];
      out += kHex[character.code_point & 0xf];
    } else {
      out.append(rest.substr(0, character.length));
    }
    rest.remove_prefix(character.length);
  }
  return out;
}

}  // namespace quelvar
