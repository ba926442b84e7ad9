#pragma once
// The breach range: the k-anonymous answer for one 5-digit SHA-1 prefix. The service
// sends every known suffix of that prefix, one per line, as
//   <35 hexadecimal digits>:<decimal count>
// with "\n" or "\r\n" between lines. Lines of any other shape are ignored, so a
// malformed answer can only make a password look not breached.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar {

inline constexpr std::size_t kBreachPrefixLength = 5;
inline constexpr std::size_t kBreachSuffixLength = 35;

/// The prefix trimmed and upper-cased, or nullopt unless that is exactly 5 hex digits.
std::optional<std::string> normalise_breach_prefix(std::string_view prefix);

/// The count reported for suffix (35 characters) in range_text, 0 when it is not listed.
/// Suffixes compare without regard to ASCII letter case and in time independent of
/// where they differ; every line is read, and the counts of several matching lines are
/// combined by bitwise OR.
std::uint64_t breach_count_in_range(std::string_view range_text, std::string_view suffix);

/// A decimal count with an optional leading "+"; 0 for anything else or above 2^64-1.
std::uint64_t parse_breach_count(std::string_view text);

}  // namespace quelvar
