#include "audit/breach_range.h"

#include "foundation/white_space.h"
#include "core/text.h"

namespace quelvar {
namespace {

// ASCII letters to lower case with arithmetic only, so the comparison below takes the
// same path whatever the bytes are.
unsigned char fold_case(unsigned char c) {
  const unsigned char is_upper = static_cast<unsigned char>(static_cast<unsigned char>(c - 'A') < 26);
  return static_cast<unsigned char>(c | (is_upper << 5));
}

// 1 when both 35-byte texts are equal ignoring ASCII case, else 0; all bytes are
// always compared so the time does not tell how much of a suffix matched.
std::uint64_t suffix_equal_mask(std::string_view a, std::string_view b) {
  unsigned difference = 0;
  for (std::size_t i = 0; i < kBreachSuffixLength; ++i)
    difference |= fold_case(static_cast<unsigned char>(a[i])) ^ fold_case(static_cast<unsigned char>(b[i]));
  // difference is 0..255; (difference - 1) >> 8 is all ones exactly when it is 0.
  return static_cast<std::uint64_t>(0) - (((difference - 1u) >> 8) & 1u);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::optional<std::string> normalise_breach_prefix(std::string_view prefix) {
  std::string normalised(foundation::trim_white_space(prefix));
  for (char& c : normalised) c = ascii_upper(c);
  if (normalised.size() != kBreachPrefixLength) return std::nullopt;
  for (char c : normalised)
    if (!is_hex_digit(c)) return std::nullopt;
  return normalised;
}

std::uint64_t parse_breach_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

std::uint64_t breach_count_in_range(std::string_view range_text, std::string_view suffix) {
  if (suffix.size() != kBreachSuffixLength) return 0;
  std::uint64_t count = 0;
  while (!range_text.empty()) {
    const std::size_t end = range_text.find('\n');
    std::string_view line = range_text.substr(0, end);
    range_text.remove_prefix(end == std::string_view::npos ? range_text.size() : end + 1);

    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = foundation::trim_white_space(line);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view listed = foundation::trim_white_space(line.substr(0, colon));
    if (listed.size() != kBreachSuffixLength) continue;
    const std::uint64_t line_count = parse_breach_count(foundation::trim_white_space(line.substr(colon + 1)));
    count |= suffix_equal_mask(listed, suffix) & line_count;
  }
  return count;
}

}  // namespace quelvar
