#include "core/text.h"

#include <cstring>

#include "foundation/utf8.h"
#include "foundation/control_characters.h"

namespace quelvar {
namespace {

using foundation::append_control_escape;
using foundation::is_control_character;

bool is_bidirectional_control(std::uint32_t code_point) {
  return code_point == 0x061c || code_point == 0x200e || code_point == 0x200f ||
         (code_point >= 0x202a && code_point <= 0x202e) || (code_point >= 0x2066 && code_point <= 0x2069);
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
  ascii_lower_into(out, out.data());
  return out;
}

void ascii_lower_into(std::string_view text, char* out) {
  // Eight bytes at a time: the vault folds two identifiers for every record it opens.
  // Each byte's low seven bits plus 0x80 - 'A' carry into its top bit when they are at
  // least 'A', plus 0x80 - 'Z' - 1 when they are past 'Z'; neither sum leaves its byte.
  // A byte whose own top bit is set is not ASCII and stays as it is.
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kTops = 0x80 * kOnes;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t low_bits = word & ~kTops;
    const std::uint64_t from_a = low_bits + (0x80 - 'A') * kOnes;
    const std::uint64_t past_z = low_bits + (0x80 - 'Z' - 1) * kOnes;
    const std::uint64_t upper = from_a & ~past_z & ~word & kTops;
    word |= upper >> 2;  // 0x80 >> 2 is the bit that makes a capital small
    std::memcpy(out + i, &word, 8);
  }
  for (; i < text.size(); ++i) out[i] = ascii_lower(text[i]);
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
    const auto character = foundation::decode_utf8(rest);
    end += character ? character->length : foundation::invalid_utf8_prefix_length(rest);
  }
  std::string clipped = foundation::utf8_lossy(text.substr(0, end));
  if (end < text.size()) clipped += "…";
  return clipped;
}

std::string terminal_safe(std::string_view text) {
  const std::string valid = foundation::utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  std::string_view rest = valid;
  while (!rest.empty()) {
    const foundation::Utf8Character character = *foundation::decode_utf8(rest);
    if (is_control_character(character.code_point) || is_bidirectional_control(character.code_point)) {
      append_control_escape(out, character.code_point);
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
    append_control_escape(escape, code_point);
    emit(escape);
    i += length - 1;
    start = i + 1;
  }
  if (start < json.size()) emit(json.substr(start));
}

}  // namespace quelvar
