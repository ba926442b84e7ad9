#include "unicode_text.h"

#include <gtest/gtest.h>

namespace quelvar_desktop {
namespace {

TEST(UnicodeText, Utf8Validity) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"ação 😀 \u3000", true},
      {"\xc0\xaf", false},              // overlong "/"
      {"\xe0\x80\xaf", false},          // overlong "/"
      {"\xed\xa0\x80", false},          // UTF-16 surrogate
      {"\xf4\x90\x80\x80", false},      // past U+10FFFF
      {"\xe2\x82", false},              // cut short
      {"\x80", false},                  // lone continuation byte
      {"\xf0\x9f\x98\x80", true},       // U+1F600
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << text;
}

TEST(UnicodeText, TrimRemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
  EXPECT_EQ(trim_white_space("\u00a0\u2003\t a b \n\u3000\u2029"), "a b");
  EXPECT_EQ(trim_white_space("\u200bx\u200b"), "\u200bx\u200b");  // zero-width space is not white space
  EXPECT_EQ(trim_white_space(" \u0085 "), "");
  EXPECT_EQ(trim_white_space("x"), "x");
}

TEST(UnicodeText, UpperCaseUsesTheFullMappingWithoutLocale) {
  EXPECT_EQ(to_upper_full("lock_now"), "LOCK_NOW");
  EXPECT_EQ(to_upper_full("straße"), "STRASSE");
  EXPECT_EQ(to_upper_full("ﬁ ı i ǰ"), "FI I I J\u030c");
  EXPECT_EQ(to_upper_full("ação"), "AÇÃO");
}

TEST(UnicodeText, UpperCaseSpecialMappings) {
  const std::pair<std::string, std::string> cases[] = {
      {"ß", "SS"},            // one letter becomes two
      {"ſ", "S"},             // long s
      {"ı", "I"},             // dotless i
      {"i", "I"},             // no Turkish dotted capital without a language
      {"ﬁ", "FI"},            // ligatures split
      {"ﬀ", "FF"},
      {"ﬃ", "FFI"},           // three code points
      {"ΐ", "\u0399\u0308\u0301"},
      {"ᾳ", "ΑΙ"},            // iota subscript
      {"ǅ", "Ǆ"},             // title case letter
      {"ẞ", "ẞ"},             // already upper case
      {"𐐨", "𐐀"},             // outside the Basic Multilingual Plane
      {"ping\xff", "PING\xff"},  // a byte that is not text stays as it is
  };
  for (const auto& [text, upper] : cases) EXPECT_EQ(to_upper_full(text), upper) << text;
}

}  // namespace
}  // namespace quelvar_desktop
