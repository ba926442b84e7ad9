#include "unicode_text.h"

#include <gtest/gtest.h>

namespace quelvar_desktop {
namespace {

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
