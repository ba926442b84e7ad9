#include "text/unicode_whitespace.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(TrimUnicodeWhitespace, TrimsAsciiAndUnicodeBlanksAtBothEnds) {
  EXPECT_EQ(trim_unicode_whitespace(" \t\r\n abc \n"), "abc");
  // no-break space, ideographic space, line separator
  EXPECT_EQ(trim_unicode_whitespace("\xc2\xa0" "a b" "\xe3\x80\x80" "\xe2\x80\xa8"), "a b");
  EXPECT_EQ(trim_unicode_whitespace("   "), "");
  EXPECT_EQ(trim_unicode_whitespace(""), "");
}

TEST(TrimUnicodeWhitespace, LeavesOtherCharactersAndBrokenBytesAlone) {
  // é, a lone continuation byte, a zero-width space (not White_Space)
  EXPECT_EQ(trim_unicode_whitespace("\xc3\xa9x\xc3\xa9"), "\xc3\xa9x\xc3\xa9");
  EXPECT_EQ(trim_unicode_whitespace("\xa0x\xa0"), "\xa0x\xa0");
  EXPECT_EQ(trim_unicode_whitespace("\xe2\x80\x8bx"), "\xe2\x80\x8bx");
}

}  // namespace
}  // namespace quelvar
