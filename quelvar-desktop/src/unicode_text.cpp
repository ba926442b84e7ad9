#include "unicode_text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quelvar_desktop {

std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  if (const auto c = quelvar::foundation::decode_utf8(text.substr(pos))) {
    pos += c->length;
    return static_cast<char32_t>(c->code_point);
  }
  ++pos;
  return std::nullopt;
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
