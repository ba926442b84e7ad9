#pragma once
// Writing text as a JSON string literal, the one way both programs do it: UTF-8 kept
// as it is (no \u escapes above U+001F), the short escapes \b \t \n \f \r \" \\, other
// control characters as \u00xx in lower case, and every ill-formed UTF-8 sequence
// replaced by U+FFFD (a byte that cannot continue a sequence is read again as the start
// of the next one). This is byte for byte what the client's JSON library writes with
// its "replace" handler, so a document written by either comes out the same.
//
// A template over the output string, so that secret text is escaped straight into a
// wiping string without a plain copy in between.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quelvar::foundation {

namespace json_text_detail {

// Bytes still to come after a lead byte, and the range allowed for the first of them;
// 0 continuation bytes for a byte that cannot start a sequence.
struct Lead {
  std::uint8_t following;
  std::uint8_t low;
  std::uint8_t high;
};

constexpr Lead lead_of(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
  if (byte == 0xE0) return {2, 0xA0, 0xBF};
  if ((byte >= 0xE1 && byte <= 0xEC) || byte == 0xEE || byte == 0xEF) return {2, 0x80, 0xBF};
  if (byte == 0xED) return {2, 0x80, 0x9F};
  if (byte == 0xF0) return {3, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
  if (byte == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

template <class Out>
void append_escaped_ascii(Out& out, char c) {
  switch (c) {
    case '\b': out.append("\\b", 2); return;
    case '\t': out.append("\\t", 2); return;
    case '\n': out.append("\\n", 2); return;
    case '\f': out.append("\\f", 2); return;
    case '\r': out.append("\\r", 2); return;
    case '"': out.append("\\\"", 2); return;
    case '\\': out.append("\\\\", 2); return;
    default: break;
  }
  if (static_cast<unsigned char>(c) <= 0x1F) {
    constexpr char kHex[] = "0123456789abcdef";
    const char escaped[6] = {'\\', 'u', '0', '0', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
    out.append(escaped, 6);
    return;
  }
  out.push_back(c);
}

}  // namespace json_text_detail

/// Appends `text` as a JSON string literal, quotes included.
template <class Out>
void append_json_string(Out& out, std::string_view text) {
  using namespace json_text_detail;
  constexpr char kReplacement[] = "\xEF\xBF\xBD";
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x80) {
      append_escaped_ascii(out, text[i]);
      ++i;
      continue;
    }
    const Lead lead = lead_of(byte);
    if (lead.following == 0) {
      out.append(kReplacement, 3);
      ++i;
      continue;
    }
    std::size_t length = 1;
    bool complete = true;
    for (std::size_t k = 1; k <= lead.following; ++k) {
      if (i + k >= text.size()) {
        complete = false;  // the text ends inside the sequence
        length = text.size() - i;
        break;
      }
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      const std::uint8_t low = k == 1 ? lead.low : 0x80;
      const std::uint8_t high = k == 1 ? lead.high : 0xBF;
      if (next < low || next > high) {
        complete = false;
        length = k;  // the byte that broke the sequence is read again
        break;
      }
    }
    if (complete) {
      out.append(text.data() + i, lead.following + 1);
      i += lead.following + 1;
    } else {
      out.append(kReplacement, 3);
      i += length;
    }
  }
  out.push_back('"');
}

}  // namespace quelvar::foundation
