#include "core/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quelvar {
namespace {

TEST(AsciiCase, OnlyAsciiLettersFold) {
  EXPECT_EQ(ascii_upper("credit_card é"), "CREDIT_CARD é");
  EXPECT_EQ(ascii_lower("AB-12 É"), "ab-12 É");
  EXPECT_TRUE(equals_ignoring_ascii_case("Banco", "bANCO"));
  EXPECT_FALSE(equals_ignoring_ascii_case("é", "É"));
  EXPECT_FALSE(equals_ignoring_ascii_case("a", "a "));
}

TEST(OutsideText, ClipsAtTheLimitOnACharacterBoundary) {
  EXPECT_EQ(kOutsideTextLimit, 1000u);
  EXPECT_EQ(clip_outside_text("curto"), "curto");
  EXPECT_EQ(clip_outside_text(std::string(1000, 'x')), std::string(1000, 'x'));
  EXPECT_EQ(clip_outside_text(std::string(1001, 'x')), std::string(1000, 'x') + "…");
  // Characters, not bytes, are counted: 1000 two-byte letters stay whole.
  std::string accents;
  for (int i = 0; i < 1200; ++i) accents += "é";
  EXPECT_EQ(clip_outside_text(accents), accents.substr(0, 2000) + "…");
  EXPECT_EQ(clip_outside_text("a\xff"), "a\uFFFD");
}

TEST(TerminalSafe, EscapesEveryControlCharacterVisibly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain text, acentuação € 🔑", "plain text, acentuação € 🔑"},
      {"\x1b]0;owned\x07", "\\u001b]0;owned\\u0007"},
      {"a\r\n[quelvar-cli] b", "a\\u000d\\u000a[quelvar-cli] b"},
      {std::string_view("\0\t\x7f", 3), "\\u0000\\u0009\\u007f"},
      {"\xc2\x9b" "31m \xc2\x80 \xc2\x9f \xc2\xa0", "\\u009b31m \\u0080 \\u009f \xc2\xa0"},  // C1 controls; NBSP stays
      {"\x9b" "31m\xff", "\uFFFD" "31m\uFFFD"},  // raw C1 bytes are not UTF-8
      {"C:\\path", "C:\\path"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(terminal_safe(text), shown);
}

}  // namespace
}  // namespace quelvar
