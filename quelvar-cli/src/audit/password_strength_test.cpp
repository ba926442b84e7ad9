/*
 * Pins the strength scorer through a table of passwords with their exact bits, score, tier and
 * common flag, then tests the class flags, case folding, weak rule and labels one by one. The
 * figures come from integer steps that round down, so they are compared for equality. A change to
 * a pool rate, a tier limit or the common-password list can move them.
 */
#include "audit/password_strength.h"

#include <gtest/gtest.h>

#include <string>

namespace quelvar {
namespace {

struct StrengthCase {
  const char* name;
  std::string password;
  std::uint32_t bits;
  std::uint8_t score;
  StrengthTier tier;
  bool common;
};

class ScorePasswordTable : public ::testing::TestWithParam<StrengthCase> {};

// The length is compared with the full byte count: repeated bytes lower the bits but not the
// length.
TEST_P(ScorePasswordTable, BitsScoreTierAndCommonFlag) {
  const StrengthCase& c = GetParam();
  const PasswordStrength s = score_password(c.password);
  EXPECT_EQ(s.length, c.password.size());
  EXPECT_EQ(s.entropy_bits, c.bits);
  EXPECT_EQ(s.score_0_to_100, c.score);
  EXPECT_EQ(s.tier, c.tier);
  EXPECT_EQ(s.is_common, c.common);
}

// Repeats a unit of several bytes, which the count-and-character constructor of std::string cannot
// do.
std::string repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// For "aabbccddeeff" six of the twelve bytes repeat their neighbour, so 6 * 470 / 100 gives 28
// bits and 28 * 100 / 96 a score of 29. Eleven bytes of all classes reach 72 bits yet stay WEAK,
// being shorter than 12, while 23 digits reach 76 and are STRONG. The six two-byte letters count
// as twelve symbols: 12 * 517 / 100 = 62.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScorePasswordTable,
    ::testing::Values(
        StrengthCase{"one_letter_twelve_times", std::string(12, 'q'), 4, 4, StrengthTier::Critical, false},
        // The length rule keeps eight bytes below FAIR whatever the bits say.
        StrengthCase{"eight_distinct_lower", "zxcvbnml", 37, 38, StrengthTier::Weak, false},
        StrengthCase{"twelve_distinct_lower", "zxcvbnmlkjhg", 56, 58, StrengthTier::Fair, false},
        StrengthCase{"six_doubled_pairs", "aabbccddeeff", 28, 29, StrengthTier::Critical, false},
        StrengthCase{"twelve_all_classes", "aB3$cD4%eF5&", 78, 81, StrengthTier::Strong, false},
        StrengthCase{"eleven_all_classes", "aB3$cD4%eF5", 72, 75, StrengthTier::Weak, false},
        StrengthCase{"twenty_three_digits", "13579135791357913579135", 76, 79, StrengthTier::Strong, false},
        StrengthCase{"common_entry_any_case", "xY7!PaSsWoRd#9Zq", 28, 29, StrengthTier::Critical, true},
        StrengthCase{"common_inside_longer_word", "Mysunshinesque2024", 28, 29, StrengthTier::Critical, true},
        StrengthCase{"two_byte_utf8_letters", repeat("\xc3\xa7", 6), 62, 64, StrengthTier::Fair, false},
        StrengthCase{"single_byte", "x", 4, 4, StrengthTier::Critical, false},
        StrengthCase{"score_capped_at_100", "aB3$cD4%eF5&gH6*iJ7(kL8)", 157, 100, StrengthTier::Strong, false},
        StrengthCase{"empty", "", 0, 0, StrengthTier::Critical, true}),
    [](const ::testing::TestParamInfo<StrengthCase>& info) { return std::string(info.param.name); });

TEST(ScorePassword, ClassFlagsCountEveryHighByteAsSymbol) {
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // escape before it.
  const PasswordStrength s = score_password("\xc3\xa7" "a");
  EXPECT_TRUE(s.has_lower);
  EXPECT_FALSE(s.has_upper);
  EXPECT_FALSE(s.has_digit);
  EXPECT_TRUE(s.has_symbol);
}

TEST(ScorePassword, OnlyAsciiLettersAreFoldedForTheCommonTest) {
  // "ADMİN" with a dotted capital I (UTF-8) is not "admin".
  EXPECT_FALSE(score_password("ADM\xc4\xb0N-xyzw").is_common);
  EXPECT_TRUE(score_password("ADMIN-xyzw").is_common);
}

// The two passwords lie on either side of the limit: 37 bits in eight bytes is WEAK, 56 bits in
// twelve is FAIR.
TEST(ScorePassword, WeakMeansCriticalOrWeak) {
  EXPECT_TRUE(score_password("zxcvbnml").is_weak());
  EXPECT_FALSE(score_password("zxcvbnmlkjhg").is_weak());
}

// Both the text and the JSON report print these labels, so a changed label changes their output.
TEST(TierLabel, FixedUpperCaseLabels) {
  EXPECT_EQ(tier_label(StrengthTier::Critical), "CRITICAL");
  EXPECT_EQ(tier_label(StrengthTier::Weak), "WEAK");
  EXPECT_EQ(tier_label(StrengthTier::Fair), "FAIR");
  EXPECT_EQ(tier_label(StrengthTier::Strong), "STRONG");
}

}  // namespace
}  // namespace quelvar
