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
#include <cstring>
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

// Whether text is printable ASCII without a quotation mark or a backslash, eight bytes
// at a time: then it is its own literal between quotes. A byte-wise borrow can make a
// word look unclean when it is not; that only sends the text the long way.
inline bool is_plain_ascii(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto has_byte = [](std::uint64_t word, std::uint64_t pattern) {
    const std::uint64_t x = word ^ pattern;
    return (x - kOnes) & ~x;
  };
  std::uint64_t unclean = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    unclean |= ((word - 0x20 * kOnes) & ~word) | has_byte(word, '"' * kOnes) | has_byte(word, '\\' * kOnes) | word;
  }
  if ((unclean & kHighs) != 0) return false;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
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

/// Appends `text` as a JSON string literal, quotes included. Runs of bytes that need
/// no escape are copied whole; most texts are one such run, found eight bytes at a time.
template <class Out>
void append_json_string(Out& out, std::string_view text) {
  using namespace json_text_detail;
  constexpr char kReplacement[] = "\xEF\xBF\xBD";
  out.push_back('"');
  if (is_plain_ascii(text)) {
    out.append(text.data(), text.size());
    out.push_back('"');
    return;
  }
  std::size_t run = 0;
  std::size_t i = 0;
  const auto flush = [&] { out.append(text.data() + run, i - run); };
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x80) {
      if (byte >= 0x20 && byte != '"' && byte != '\\') {
        ++i;
        continue;
      }
      flush();
      append_escaped_ascii(out, text[i]);
      run = ++i;
      continue;
    }
    const Lead lead = lead_of(byte);
    std::size_t length = 1;
    bool complete = lead.following > 0;
    for (std::size_t k = 1; complete && k <= lead.following; ++k) {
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
      }
    }
    if (complete) {
      i += lead.following + 1;  // kept as it is, part of the run
      continue;
    }
    flush();
    out.append(kReplacement, 3);
    i += length;
    run = i;
  }
  flush();
  out.push_back('"');
}

}  // namespace quelvar::foundation
