#include "foundation/white_space.h"

#include <gtest/gtest.h>

namespace quelvar::foundation {
namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" \t\r\n123456\v\f ", "123456"},
      {"\u00a0\u3000code\u2028\u0085", "code"},
      {"\u00a0\u2003\t a b \n\u3000\u2029", "a b"},  // inner white space stays
      {" \t\u2003x y\u2028\v", "x y"},
      {"\u2028\u2029", ""},                          // line and paragraph separators
      {" \u0085 ", ""},
      {"   ", ""},
      {"", ""},
      {"caf\u00e9 ", "caf\u00e9"},  // a letter ending in a continuation byte stays
      // Zero-width space and BOM are not white space.
      {"\u200bx\ufeff", "\u200bx\ufeff"},
      // Invalid UTF-8 is never white space: a lone continuation byte, a truncated
      // sequence, an overlong blank, a three-byte sequence that must not be read as
      // the two-byte NEL (U+0085).
      {"\x85x\xc2", "\x85x\xc2"},
      {"\xff ", "\xff"},
      {"\xe0\x80\xa0x", "\xe0\x80\xa0x"},
      {"\xe2\x85x", "\xe2\x85x"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

}  // namespace
}  // namespace quelvar::foundation
