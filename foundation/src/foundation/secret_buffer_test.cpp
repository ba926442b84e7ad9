/*
 * Checks that a SecretString's text stays in allocated storage through construction, moving and
 * appending, and that a SecretBuffer keeps, zeroes and drops the right bytes when resized.
 */
#include "foundation/secret_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvar::foundation {
namespace {

// Compares the address of the characters with the range of bytes the object itself occupies.
bool inside(const SecretString& text) {
  const auto* object = reinterpret_cast<const char*>(&text);
  return text.data() >= object && text.data() < object + sizeof text;
}

TEST(SecretString, KeepsEvenAShortTextOutsideTheObject) {
  // A short std::string keeps its characters inside the object, where the allocator
  // never sees them; a SecretString never does.
  SecretString pin(std::string_view("1234"));
  EXPECT_FALSE(inside(pin));
  // The move takes over the heap block; text held in-object would have been copied into the new
  // object instead.
  SecretString moved(std::move(pin));
  EXPECT_FALSE(inside(moved));
  EXPECT_EQ(moved.view(), "1234");
  SecretString empty;
  EXPECT_FALSE(inside(empty));
  // Three characters fit the room reserved at construction, so this append needs no new block.
  empty.append("abc");
  EXPECT_FALSE(inside(empty));

  std::string plain = "plain secret text, longer than any in-object buffer";
  const SecretString taken(std::move(plain));
  EXPECT_EQ(taken.view(), "plain secret text, longer than any in-object buffer");
  EXPECT_TRUE(plain.empty());
}

TEST(SecretBuffer, ResizeKeepsTheBytesAndZeroesNewOnes) {
  const std::uint8_t bytes[] = {1, 2, 3};
  SecretBuffer buffer(bytes, 3);
  buffer.resize(6);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.data(), buffer.data() + buffer.size()),
            (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0}));
  buffer.resize(2);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.data(), buffer.data() + buffer.size()),
            (std::vector<std::uint8_t>{1, 2}));
  buffer.resize(0);
  EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace quelvar::foundation
