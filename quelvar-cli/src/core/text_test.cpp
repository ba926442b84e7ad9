/*
 * Pins down the shared text rules: case folding, locating one view inside another, clipping, and
 * making text harmless for a terminal. Tables pair an input with its exact expected result and a
 * loop compares them. The two terminal writers treat newlines differently: terminal_safe escapes
 * them, while for_each_terminal_json_piece passes them on as layout.
 */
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
  // In UTF-8 these letters are C3 A9 and C3 89, which differ only by 0x20, the same bit that
  // separates ASCII cases. A fold that flipped that bit without checking for a letter would
  // wrongly match them.
  EXPECT_FALSE(equals_ignoring_ascii_case("é", "É"));
  EXPECT_FALSE(equals_ignoring_ascii_case("a", "a "));
}

// The fold takes eight bytes at a time: every byte value, at every place in a word and
// in the tail after the last whole word, folds as the one-character rule says.
TEST(AsciiCase, LowerFoldsEveryByteAtEveryPlace) {
  std::string text;
  for (int round = 0; round < 3; ++round)
    for (int c = 0; c < 256; ++c) text += static_cast<char>(c);
  for (const std::size_t start : {0, 1, 3, 7}) {
    // Cutting start bytes off both ends of the 768 leaves 768, 766, 762 and 754, so the tail after
    // the last whole word is 0, 6, 2 and 2 bytes long.
    const std::string_view part = std::string_view(text).substr(start, text.size() - 2 * start);
    std::string expected(part);
    for (char& c : expected) c = ascii_lower(c);
    EXPECT_EQ(ascii_lower(part), expected);
  }
}

TEST(OffsetWithin, OnlyViewsIntoTheWholeCount) {
  const std::string whole = "abcdef";
  const std::string equal_elsewhere = "cd";
  const std::string_view view(whole);
  // The empty view at offset 6 still counts as inside, since no bytes are wanted and none remain.
  // Three bytes from offset 4 do not fit in the remaining two; the third is the string's
  // terminating NUL, so the view can still be printed on failure.
  const struct {
    std::string_view part;
    std::optional<std::size_t> offset;
  } cases[] = {
      {view, 0},
      {view.substr(2, 2), 2},
      {view.substr(6), 6},
      {std::string_view(whole.data() + 4, 3), std::nullopt},  // runs past the end
      {equal_elsewhere, std::nullopt},
      {std::string_view(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(offset_within(c.part, view), c.offset) << c.part;
}

TEST(OutsideText, ClipsAtTheLimitOnACharacterBoundary) {
  EXPECT_EQ(kOutsideTextLimit, 1000u);
  EXPECT_EQ(clip_outside_text("curto"), "curto");
  EXPECT_EQ(clip_outside_text(std::string(1000, 'x')), std::string(1000, 'x'));
  EXPECT_EQ(clip_outside_text(std::string(1001, 'x')), std::string(1000, 'x') + "…");
  // Characters, not bytes, are counted: 1000 two-byte letters stay whole.
  std::string accents;
  for (int i = 0; i < 1200; ++i) accents += "é";
  // The 1000 kept letters take 2000 bytes, and the ellipsis comes on top of the limit rather than
  // within it.
  EXPECT_EQ(clip_outside_text(accents), accents.substr(0, 2000) + "…");
  EXPECT_EQ(clip_outside_text("a\xff"), "a\uFFFD");
}

TEST(TerminalSafe, EscapesEveryControlCharacterVisibly) {
  // Some literals are split because a hex escape takes every hex digit that follows: "\x9b31m"
  // would read 9b31 as one value. The row starting with NUL gives its length, as a view made from
  // a plain literal would stop there.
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

TEST(TerminalSafe, EscapesTheBidirectionalControls) {
  // Each would reorder the rest of the line on a terminal that honours them.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a1\u202e" "txet desrever\u2066", "a1\\u202e" "txet desrever\\u2066"},
      {"\u202a\u202b\u202c\u202d\u202e", "\\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
      {"\u200e\u200f\u061c", "\\u200e\\u200f\\u061c"},
      // Their neighbours are ordinary text.
      {"\u200d\u2029\u2065\u206a\u2070\u061b", "\u200d\u2029\u2065\u206a\u2070\u061b"},
  };
  // U+2029 and U+2065 sit just below an escaped range and U+206A just above one, so a bound that
  // is off by one shows up in the last row.
  for (const auto& [text, shown] : cases) EXPECT_EQ(terminal_safe(text), shown);
}

TEST(TerminalSafe, ReportTextsAreEscapedForATerminalOnly) {
  const std::string_view title = "Ti\x1b]0;PWNED\x07tle\x1b[2J";
  EXPECT_EQ(text_for(TextDestination::Stream, title), title);
  EXPECT_EQ(text_for(TextDestination::Terminal, title), "Ti\\u001b]0;PWNED\\u0007tle\\u001b[2J");
}

TEST(TerminalJson, DelAndC1ControlsBecomeEscapesOfTheSameValue) {
  // Joins the pieces, so the cases fix the text written but not where it is cut.
  const auto pieces = [](std::string_view json) {
    std::string out;
    for_each_terminal_json_piece(json, [&out](std::string_view piece) { out += piece; });
    return out;
  };
  // NBSP (C2 A0) shares its lead byte with the C1 controls (C2 80 to C2 9F), so the second byte
  // has to decide.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{\n  \"title\": \"plain é € 🔑\"\n}\n", "{\n  \"title\": \"plain é € 🔑\"\n}\n"},
      {"\"a\x7f" "b\"", "\"a\\u007fb\""},
      {"\"\xc2\x9b" "31m\xc2\x80\xc2\x9f\xc2\xa0\"", "\"\\u009b31m\\u0080\\u009f\xc2\xa0\""},
      {"\x7f\x7f", "\\u007f\\u007f"},
      {"", ""},
  };
  for (const auto& [json, shown] : cases) EXPECT_EQ(pieces(json), shown);
}

}  // namespace
}  // namespace quelvar
