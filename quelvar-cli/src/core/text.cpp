#include "core/text.h"

namespace quelvar {
namespace {

bool in_range(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// Length of the maximal invalid subpart at the start of text: a lead byte and the
// continuation bytes that could still have completed it.
std::size_t invalid_prefix_length(std::string_view text) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
  if (in_range(lead, 0xc2, 0xdf)) length = 2;
  else if (in_range(lead, 0xe0, 0xef)) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (in_range(lead, 0xf0, 0xf4)) {
    length = 4;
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

bool is_control(std::uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7f && code_point <= 0x9f);
}

bool is_bidirectional_control(std::uint32_t code_point) {
  return code_point == 0x061c || code_point == 0x200e || code_point == 0x200f ||
         (code_point >= 0x202a && code_point <= 0x202e) || (code_point >= 0x2066 && code_point <= 0x2069);
}

constexpr char kHex[] = "0123456789abcdef";

// "\u" and four lower-case hexadecimal digits: the form JSON gives the same character.
void append_escape(std::string& out, std::uint32_t code_point) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code_point >> shift) & 0xf];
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
  std::uint32_t code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (!in_range(byte(i), 0x80, 0xbf)) return std::nullopt;
    code = code << 6 | (byte(i) & 0x3f);
  }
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
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    if (const auto character = decode_utf8(text)) {
      out.append(text.substr(0, character->length));
      text.remove_prefix(character->length);
    } else {
      out += "\xef\xbf\xbd";
      text.remove_prefix(invalid_prefix_length(text));
    }
  }
  return out;
}

std::string clip_outside_text(std::string_view text, std::size_t limit) {
  // Counted as utf8_lossy counts: each invalid subpart is one character (one U+FFFD),
  // so the cut never splits a character.
  std::size_t end = 0;
  for (std::size_t count = 0; count < limit && end < text.size(); ++count) {
    const std::string_view rest = text.substr(end);
    const auto character = decode_utf8(rest);
    end += character ? character->length : invalid_prefix_length(rest);
  }
  std::string clipped = utf8_lossy(text.substr(0, end));
  if (end < text.size()) clipped += "…";
  return clipped;
}

std::string terminal_safe(std::string_view text) {
  const std::string valid = utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  std::string_view rest = valid;
  while (!rest.empty()) {
    const Utf8Character character = *decode_utf8(rest);
    if (is_control(character.code_point) || is_bidirectional_control(character.code_point)) {
      append_escape(out, character.code_point);
    } else {
      out.append(rest.substr(0, character.length));
    }
    rest.remove_prefix(character.length);
  }
  return out;
}

std::string text_for(TextDestination destination, std::string_view text) {
  return destination == TextDestination::Terminal ? terminal_safe(text) : std::string(text);
}

void for_each_terminal_json_piece(std::string_view json, const std::function<void(std::string_view)>& emit) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto byte = static_cast<unsigned char>(json[i]);
    std::uint32_t code_point;
    std::size_t length;
    if (byte == 0x7f) {
      code_point = 0x7f;
      length = 1;
    } else if (byte == 0xc2 && i + 1 < json.size() && static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(json[i + 1]) <= 0x9f) {
      code_point = static_cast<unsigned char>(json[i + 1]);
      length = 2;
    } else {
      continue;
    }
    if (i > start) emit(json.substr(start, i - start));
    std::string escape;
    append_escape(escape, code_point);
    emit(escape);
    i += length - 1;
    start = i + 1;
  }
  if (start < json.size()) emit(json.substr(start));
}

}  // namespace quelvar
