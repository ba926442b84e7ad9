/*
 * Checks how a range answer is read and which prefixes are accepted. Each table case is a whole
 * answer searched for the same suffix, so the cases differ only in line shape, count and line
 * endings. A malformed line or count gives 0, the same result as a suffix that is not listed.
 */
#include "audit/breach_range.h"

#include <gtest/gtest.h>

#include <string>

namespace quelvar {
namespace {

// SHA-1("password") = 5BAA6 1E4C9B93F3F0682250B6CF8331B7EE68FD8
constexpr std::string_view kSuffix = "1E4C9B93F3F0682250B6CF8331B7EE68FD8";
// Also 35 digits long, so its lines are well formed and are passed over only because the suffix
// differs.
constexpr std::string_view kOther = "00D4F6E8FA6EECAD2A3AA415EEC418D38EC";

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct RangeCase {
  const char* name;
  std::string text;
  std::uint64_t expected;
};

class BreachCountInRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(BreachCountInRange, ReadsTheCountOfTheMatchingLine) {
  EXPECT_EQ(breach_count_in_range(GetParam().text, kSuffix), GetParam().expected);
}

// Adds no line ending, so each case chooses its own.
std::string line(std::string_view suffix, std::string_view count) {
  return std::string(suffix) + ":" + std::string(count);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The OR case gives 4 | 2 | 6 = 6, where a sum would give 12. In split_at_first_colon the count
// text is "3:4", which is not a number. The overflow case is one above the largest 64-bit value
// and is refused at its last digit, before the multiplication could wrap.
INSTANTIATE_TEST_SUITE_P(
    Lines, BreachCountInRange,
    ::testing::Values(
        RangeCase{"listed_among_others", line(kOther, "2") + "\r\n" + line(kSuffix, "9545824") + "\r\n", 9545824},
        RangeCase{"not_listed", line(kOther, "2") + "\n", 0},
        RangeCase{"empty_text", "", 0},
        RangeCase{"lower_case_suffix", line(lower(kSuffix), "7"), 7},
        RangeCase{"plus_sign", line(kSuffix, "+12"), 12},
        RangeCase{"plus_alone", line(kSuffix, "+"), 0},
        RangeCase{"count_not_a_number", line(kSuffix, "12x"), 0},
        RangeCase{"negative_count", line(kSuffix, "-3"), 0},
        RangeCase{"empty_count", line(kSuffix, ""), 0},
        RangeCase{"largest_count", line(kSuffix, "18446744073709551615"), 18446744073709551615ull},
        RangeCase{"count_overflows", line(kSuffix, "18446744073709551616"), 0},
        RangeCase{"blanks_around_parts", "  " + std::string(kSuffix) + " :\t 5 \r\n", 5},
        RangeCase{"no_colon", std::string(kSuffix) + "5\n", 0},
        RangeCase{"suffix_too_short", line(kSuffix.substr(1), "5"), 0},
        RangeCase{"suffix_too_long", line(std::string(kSuffix) + "0", "5"), 0},
        RangeCase{"split_at_first_colon", line(kSuffix, "3:4"), 0},
        RangeCase{"several_matches_are_ored", line(kSuffix, "4") + "\n" + line(kSuffix, "2") + "\n" +
                                                  line(kSuffix, "6"), 6},
        RangeCase{"last_line_without_line_feed", line(kOther, "1") + "\n" + line(kSuffix, "3"), 3}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

// "5B A6" and "-5BAA" have the right length but hold a character that is not a hex digit; white
// space is trimmed at the ends only. The last entry has a valid start followed by two more bytes.
TEST(NormaliseBreachPrefix, AcceptsExactlyFiveHexDigits) {
  EXPECT_EQ(normalise_breach_prefix("5baa6"), "5BAA6");
  EXPECT_EQ(normalise_breach_prefix(" 5BAA6\n"), "5BAA6");
  for (std::string_view bad : {"", "5BAA", "5BAA61", "5BAG6", "5B A6", "-5BAA", "5BAA6\xc3\xa9"})
    EXPECT_FALSE(normalise_breach_prefix(bad).has_value()) << bad;
}

}  // namespace
}  // namespace quelvar
