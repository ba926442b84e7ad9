/*
 * Checks that the secret text and byte holders keep their contents while they grow, shrink and are
 * edited in place. Expected text is built alongside in a plain string.
 */
#include "crypto/secret_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvar {
namespace {

TEST(SecretString, GrowsByItselfKeepingTheText) {
  SecretString text;
  std::string expected;
  // Enough appends to move the storage several times.
  for (int i = 0; i < 200; ++i) {
    const std::string piece = std::to_string(i) + ",";
    text.append(piece);
    expected += piece;
  }
  text.push_back('!');
  expected += '!';
  EXPECT_EQ(text.view(), expected);

  // Asking for more than the current capacity forces a move to new storage, whatever the appends
  // left spare.
  text.reserve(text.capacity() + 1000);
  EXPECT_GE(text.capacity(), expected.size() + 1000);
  EXPECT_EQ(text.view(), expected);

  text.truncate(5);
  EXPECT_EQ(text.view(), "0,1,2");
  text.truncate(50);  // longer than the text: nothing changes
  EXPECT_EQ(text.view(), "0,1,2");
  for (char& c : text.chars())
    if (c == ',') c = ';';
  EXPECT_EQ(text.view(), "0;1;2");
}

TEST(SecretBuffer, ResizeKeepsTheBytesAndZeroesNewOnes) {
  const std::uint8_t bytes[] = {1, 2, 3};
  SecretBuffer buffer(bytes, 3);
  // Growing copies the three bytes into a new allocation; the later cut to 2 stays in the same
  // one.
  buffer.resize(6);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.data(), buffer.data() + buffer.size()),
            (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0}));
  buffer.resize(2);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.data(), buffer.data() + buffer.size()),
            (std::vector<std::uint8_t>{1, 2}));
  // Size zero also frees the allocation.
  buffer.resize(0);
  EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace quelvar
