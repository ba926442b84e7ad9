/*
 * Runs the classifier and the escape writer over the same table, which includes the edges of both
 * control ranges.
 */
#include "foundation/control_characters.h"

#include <gtest/gtest.h>

namespace quelvar::foundation {
namespace {

TEST(ControlCharacters, C0DelAndC1AreControlsAndShowAsJsonEscapes) {
  const std::pair<std::uint32_t, const char*> controls[] = {
      {0x00, "\\u0000"}, {0x0a, "\\u000a"}, {0x1b, "\\u001b"}, {0x1f, "\\u001f"},
      {0x7f, "\\u007f"}, {0x85, "\\u0085"}, {0x9f, "\\u009f"},
  };
  for (const auto& [code_point, escape] : controls) {
    EXPECT_TRUE(is_control_character(code_point)) << code_point;
    std::string shown;
    append_control_escape(shown, code_point);
    EXPECT_EQ(shown, escape);
  }
  // 0x20, 0x7e and 0xa0 each lie one step outside a range; U+2028 separates lines yet counts as
  // printable here.
  for (const std::uint32_t printable : {0x20u, 0x7eu, 0xa0u, 0x2028u})
    EXPECT_FALSE(is_control_character(printable)) << printable;
}

}  // namespace
}  // namespace quelvar::foundation
