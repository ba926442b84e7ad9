#include "unicode_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quelvar_desktop {

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length;
  char32_t c;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, min = 0x10000;
  } else {
    ++pos;
    return std::nullopt;
  }
  if (text.size() - pos < length) {
    ++pos;
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return std::nullopt;
    }
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not text.
  if (c < min || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    ++pos;
    return std::nullopt;
  }
  pos += length;
  return c;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (!next_code_point(text, pos)) return false;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string_view trim_white_space(std::string_view text) {
  // Skip leading white space one code point at a time.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const auto c = next_code_point(text, next);
    if (!c || !is_white_space(*c)) break;
    begin = next;
  }
  // Walk forwards remembering where the last non-white-space character ended:
  // UTF-8 is easier to decode forwards than backwards.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const auto c = next_code_point(text, pos);
    if (!c || !is_white_space(*c)) end = pos;
  }
  return text.substr(begin, end - begin);
}

namespace {

// One row of the full upper-case mapping: a code point and the one to three code
// points it becomes. Code points that map to themselves have no row.
struct UpperCaseMapping {
  char32_t code_point;
  std::uint8_t length;
  char32_t upper[3];
};

// Generated at build time from Unicode's UnicodeData.txt and SpecialCasing.txt (the
// language-neutral mappings only), sorted by code point.
constexpr UpperCaseMapping kUpperCaseMappings[] = {
#include "upper_case_table.inc"
};

const UpperCaseMapping* find_upper_case(char32_t c) {
  const auto* end = std::end(kUpperCaseMappings);
  const auto* row = std::lower_bound(std::begin(kUpperCaseMappings), end, c,
                                     [](const UpperCaseMapping& m, char32_t x) { return m.code_point < x; });
  return row != end && row->code_point == c ? row : nullptr;
}

}  // namespace

std::string to_upper_full(std::string_view text) {
  std::string upper;
  upper.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const auto c = next_code_point(text, pos);
    if (!c) {
      upper.append(text.substr(start, pos - start));  // not text: kept as it is
      continue;
    }
    const UpperCaseMapping* mapping = find_upper_case(*c);
    if (mapping == nullptr) {
      upper.append(text.substr(start, pos - start));
      continue;
    }
    for (std::size_t i = 0; i < mapping->length; ++i) append_utf8(upper, mapping->upper[i]);
  }
  return upper;
}

}  // namespace quelvar_desktop
