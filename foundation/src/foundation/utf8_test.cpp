#include "foundation/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quelvar::foundation {
namespace {

TEST(Utf8, DecodesWellFormedCharactersOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> code_point;
    std::size_t length;
  };
  const Case cases[] = {
      {"A", 0x41, 1},
      {"\xc3\xa9x", 0xe9, 2},
      {"\xe2\x82\xac", 0x20ac, 3},
      {"\xf0\x9f\x94\x91", 0x1f511, 4},
      {"\xf4\x8f\xbf\xbf", 0x10ffff, 4},
      {"", std::nullopt, 0},
      {"\x80", std::nullopt, 0},              // lone continuation byte
      {"\xc0\xaf", std::nullopt, 0},          // overlong
      {"\xe0\x80\xaf", std::nullopt, 0},      // overlong
      {"\xed\xa0\x80", std::nullopt, 0},      // surrogate
      {"\xf4\x90\x80\x80", std::nullopt, 0},  // beyond U+10FFFF
      {"\xe2\x82", std::nullopt, 0},          // cut short
  };
  for (const auto& c : cases) {
    const auto character = decode_utf8(c.text);
    ASSERT_EQ(character.has_value(), c.code_point.has_value()) << c.text;
    if (character) {
      EXPECT_EQ(character->code_point, *c.code_point);
      EXPECT_EQ(character->length, c.length);
    }
  }
  const std::pair<std::string_view, bool> validity[] = {
      {"", true},
      {"Conta Itaú € 😀 \u3000", true},
      {"a\xff", false},
      {"\xe0\x80\xaf", false},  // overlong "/"
      {"\xed\xa0\x80", false},  // surrogate
      {"\xe2\x82", false},      // cut short
  };
  for (const auto& [text, valid] : validity) EXPECT_EQ(is_valid_utf8(text), valid) << text;
}

TEST(Utf8, LossyFormReplacesEachInvalidSubpartOnce) {
  EXPECT_EQ(utf8_lossy("ok é"), "ok é");
  // A truncated three-byte sequence is one subpart; each stray byte is its own.
  EXPECT_EQ(utf8_lossy("a\xe2\x82z\x80\x80"), "a\uFFFDz\uFFFD\uFFFD");
  EXPECT_EQ(utf8_lossy("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace quelvar::foundation
