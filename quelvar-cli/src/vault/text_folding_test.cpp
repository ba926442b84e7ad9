#include "vault/text_folding.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(TrimWhitespace, UnicodeWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  a b \t\r\n", "a b"},
      {"\xc2\xa0" "x" "\xe3\x80\x80", "x"},           // no-break space, ideographic space
      {"\xe2\x80\x8b" "x", "\xe2\x80\x8b" "x"},       // zero-width space is not white space
      {"caf\xc3\xa9 ", "caf\xc3\xa9"},                 // a letter ending in a continuation byte stays
      {"\xe2\x80\xa8\xe2\x80\xa9", ""},                // line and paragraph separators
      {"\xff ", "\xff"},
      {"", ""},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed);
}

TEST(AsciiCase, OnlyAsciiLettersFold) {
  EXPECT_EQ(ascii_upper("credit_card é"), "CREDIT_CARD é");
  EXPECT_EQ(ascii_lower("AB-12 É"), "ab-12 É");
  EXPECT_TRUE(equals_ignoring_ascii_case("Banco", "bANCO"));
  EXPECT_FALSE(equals_ignoring_ascii_case("é", "É"));
  EXPECT_FALSE(equals_ignoring_ascii_case("a", "a "));
}

}  // namespace
}  // namespace quelvar
