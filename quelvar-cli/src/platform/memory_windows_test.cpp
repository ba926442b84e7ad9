#include "platform/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace quelvar::platform {
namespace {

TEST(PlatformMemory, WorkingMemoryIsZeroedAndWritable) {
  constexpr std::size_t kSize = 8u << 20;  // as Argon2's blocks for a small cost
  std::uint8_t* memory = map_working_memory(kSize);
  ASSERT_NE(memory, nullptr);
  EXPECT_TRUE(std::all_of(memory, memory + kSize, [](std::uint8_t b) { return b == 0; }));
  std::memset(memory, 0xA5, kSize);
  EXPECT_EQ(memory[kSize - 1], 0xA5);
  unmap_working_memory(memory, kSize);
}

TEST(PlatformMemory, ReserveCommitDiscardRelease) {
  constexpr std::size_t kReserved = 64u << 20;
  char* start = reserve_pages(kReserved, 2u << 20);
  ASSERT_NE(start, nullptr);
  // Committed in steps, as a growing buffer does; each step zeroed and usable.
  for (std::size_t committed = 0; committed < (4u << 20); committed += 1u << 20) {
    ASSERT_TRUE(commit_pages(start + committed, 1u << 20));
    EXPECT_EQ(start[committed], 0);
    std::memset(start + committed, 0x5A, 1u << 20);
  }
  // Only whole pages inside the range go; the partial page before it stays readable.
  discard_pages(start + 100, (2u << 20) - 100);
  EXPECT_EQ(start[99], 0x5A);
  EXPECT_EQ(start[(2u << 20) + 1], 0x5A);
  release_pages(start, kReserved);
}

}  // namespace
}  // namespace quelvar::platform
