#include "foundation/text_position.h"

#include <gtest/gtest.h>

namespace quelvar::foundation {
namespace {

TEST(TextPosition, LinesAndByteColumnsAreOneBased) {
  const std::string_view text = "{\n  \"é\": x\n}";
  EXPECT_EQ(described_at("expected value", text, 0), "expected value at line 1 column 1");
  EXPECT_EQ(described_at("expected value", text, 2), "expected value at line 2 column 1");
  EXPECT_EQ(described_at("expected value", text, 9), "expected value at line 2 column 8");  // "é" is two bytes
  EXPECT_EQ(described_at("end", text, 100), "end at line 3 column 2");  // past the end: the end
}

}  // namespace
}  // namespace quelvar::foundation
