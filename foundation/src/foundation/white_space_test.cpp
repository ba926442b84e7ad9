#include "core/white_space.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view text, trimmed;
  };
  const Case cases[] = {
      {" \t\r\n123456\v\f ", "123456"},
      {"\u00a0\u3000code\u2028\u0085", "code"},
      {"a b", "a b"},
      {"   ", ""},
      {"", ""},
      // Zero-width space and BOM are not white space; a lone continuation byte or a
      // truncated sequence is left alone.
      {"\u200bx\ufeff", "\u200bx\ufeff"},
      {"\x85x\xc2", "\x85x\xc2"},
      // A three-byte sequence must not be read as the two-byte NEL (U+0085).
      {"\xe2\x85x", "\xe2\x85x"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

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

}  // namespace
}  // namespace quelvar
