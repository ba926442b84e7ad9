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

}  // namespace
}  // namespace quelvar_desktop
