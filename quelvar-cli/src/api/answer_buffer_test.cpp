#include "api/answer_buffer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quelvar {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Appends size bytes in pieces of piece bytes, byte i being (i % 251).
void fill(AnswerBuffer& buffer, std::size_t size, std::size_t piece, std::size_t ceiling) {
  std::string chunk;
  for (std::size_t done = 0; done < size; done += piece) {
    chunk.clear();
    for (std::size_t i = done; i < std::min(size, done + piece); ++i) chunk += static_cast<char>(i % 251);
    ASSERT_TRUE(buffer.append(chunk, ceiling));
  }
}

bool holds_pattern(const AnswerBuffer& buffer) {
  for (std::size_t i = 0; i < buffer.size(); ++i)
    if (buffer.data()[i] != static_cast<char>(i % 251)) return false;
  return true;
}

TEST(AnswerBuffer, GrowsWithoutALengthAndStopsMovingOnceLarge) {
  AnswerBuffer buffer(64);
  fill(buffer, kMiB + 1, 16 * 1024, 8 * kMiB);
  const char* large = buffer.data();
  std::string more(3 * kMiB, 'x');
  ASSERT_TRUE(buffer.append(more, 8 * kMiB));
  EXPECT_EQ(buffer.data(), large);  // the rest of the answer arrived in place
  EXPECT_EQ(buffer.size(), 4 * kMiB + 1);
  EXPECT_EQ(buffer.view().substr(kMiB + 1), more);
  for (std::size_t i = 0; i < buffer.read_past_end(); ++i) EXPECT_EQ(buffer.data()[buffer.size() + i], 0);

  // Past the ceiling nothing is appended.
  EXPECT_FALSE(buffer.append(std::string(4 * kMiB, 'y'), 8 * kMiB));
  EXPECT_EQ(buffer.size(), 4 * kMiB + 1);
}

TEST(AnswerBuffer, ADeclaredLengthIsOneAllocationSmallOrLarge) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{300}, 3 * kMiB}) {
    AnswerBuffer buffer(64);
    ASSERT_TRUE(buffer.reserve(size));
    ASSERT_NE(buffer.data(), nullptr);
    const char* start = buffer.data();
    fill(buffer, size, 7000, size);
    EXPECT_EQ(buffer.data(), start);
    EXPECT_EQ(buffer.size(), size);
    EXPECT_TRUE(holds_pattern(buffer));
    EXPECT_EQ(buffer.read_past_end(), 64u);
    EXPECT_EQ(buffer.data()[size], 0);
  }
}

// A reader may read a large body where it lies while more is appended: from the moment
// the buffer says it stays in place, it never moves again up to its ceiling, also when
// more arrives than a declared length said.
TEST(AnswerBuffer, ALargeBodyStaysInPlaceUpToItsCeiling) {
  const struct {
    const char* name;
    std::optional<std::size_t> declared;
  } cases[] = {{"without a length", std::nullopt}, {"with a length that falls short", 2 * kMiB}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerBuffer buffer(64);
    if (c.declared) {
      ASSERT_TRUE(buffer.reserve(*c.declared, 8 * kMiB));
    }
    fill(buffer, 64 * 1024, 4096, 8 * kMiB);
    EXPECT_EQ(buffer.stays_in_place(8 * kMiB), c.declared.has_value());  // a small one is on the heap
    fill(buffer, 3 * kMiB, 65536, 8 * kMiB);
    ASSERT_TRUE(buffer.stays_in_place(8 * kMiB));
    const char* start = buffer.data();
    ASSERT_TRUE(buffer.append(std::string(8 * kMiB - buffer.size(), 'x'), 8 * kMiB));
    EXPECT_EQ(buffer.data(), start);
    EXPECT_FALSE(buffer.stays_in_place(16 * kMiB));
  }
}

TEST(AnswerBuffer, MovesAndClears) {
  AnswerBuffer small("{\"a\":1}");
  AnswerBuffer large(64);
  fill(large, 2 * kMiB, 65536, 4 * kMiB);
  AnswerBuffer moved = std::move(large);
  EXPECT_TRUE(large.empty());
  EXPECT_TRUE(holds_pattern(moved));
  moved = std::move(small);
  EXPECT_EQ(moved, "{\"a\":1}");
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.read_past_end(), 0u);
}

}  // namespace
}  // namespace quelvar
