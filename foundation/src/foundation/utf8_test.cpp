#include "foundation/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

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

TEST(Utf16, FromUtf8ReplacesAsTheLossyFormDoes) {
  const struct {
    std::string_view utf8;
    std::u16string utf16;
    bool well_formed;
  } cases[] = {
      {"", u"", true},
      {"Jo\xc3\xa3o \xe2\x82\xac", u"Jo\u00e3o \u20ac", true},
      {"\xf0\x9f\x98\x80", u"\xD83D\xDE00", true},         // beyond U+FFFF: a surrogate pair
      {"a\xff" "b\xe2\x82", u"a\xFFFD" u"b\xFFFD", false},   // a stray byte, a cut-short character
      {"a\xe2\x82z\x80\x80", u"a\xFFFDz\xFFFD\xFFFD", false},  // one per maximal subpart
      {"\xed\xa0\x80", u"\xFFFD\xFFFD\xFFFD", false},        // an encoded surrogate: three bytes, three
  };
  for (const auto& c : cases) {
    std::u16string utf16;
    EXPECT_EQ(append_utf8_as_utf16(c.utf8, utf16), c.well_formed) << c.utf8;
    EXPECT_EQ(utf16, c.utf16) << c.utf8;
    std::string lossy;
    append_utf16_as_utf8(std::u16string_view(utf16), lossy);
    EXPECT_EQ(lossy, utf8_lossy(c.utf8));
  }
}

TEST(Utf16, ToUtf8KeepsLoneSurrogatesRecognisable) {
  const struct {
    std::u16string utf16;
    std::string_view utf8;
  } cases[] = {
      {u"", ""},
      {u"Jo\u00e3o \u20ac", "Jo\xc3\xa3o \xe2\x82\xac"},
      {u"\xD83D\xDE00", "\xf0\x9f\x98\x80"},        // a surrogate pair: one character
      {u"a\xD800" u"b", "a\xed\xa0\x80" "b"},         // lone high surrogate
      {u"\xDC00", "\xed\xb0\x80"},                    // lone low surrogate
      {u"x\xD83D", "x\xed\xa0\xbd"},                  // high surrogate at the end
  };
  for (const auto& c : cases) {
    std::string utf8;
    append_utf16_as_utf8(std::u16string_view(c.utf16), utf8);
    EXPECT_EQ(utf8, c.utf8);
  }
}

TEST(Utf16, WideTextRoundTripsUnicode) {
  // Wide text as Windows holds it: UTF-16 units, whatever the width of wchar_t.
  const std::wstring wide = L"Jo\u00e3o \u00df \xD83D\xDE00 chrome-extension://x";
  EXPECT_EQ(wide_to_utf8(wide), "Jo\xc3\xa3o \xc3\x9f \xf0\x9f\x98\x80 chrome-extension://x");
  EXPECT_EQ(utf8_to_wide(wide_to_utf8(wide)), wide);
}

}  // namespace
}  // namespace quelvar::foundation
