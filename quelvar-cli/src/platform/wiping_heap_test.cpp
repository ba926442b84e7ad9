// The wiping heap: what free and realloc do over any heap (with one that records each
// block it is given back), and that this program's own free and realloc wipe.

#include "platform/wiping_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/wiping_heap_blocks.h"

namespace quelvar::platform {
namespace {

// Hands out blocks whose usable size is the size asked rounded up to 64, filled with
// what an earlier user might have left, and notes whether each was all zeros when it
// came back.
struct RecordingHeap {
  struct Block {
    std::array<unsigned char, 512> bytes;
    std::size_t usable = 0;
    bool released = false;
    bool wiped_when_released = false;
  };
  static inline std::vector<std::unique_ptr<Block>> blocks;

  static Block& of(void* data) {
    for (auto& block : blocks)
      if (block->bytes.data() == data) return *block;
    ADD_FAILURE() << "not a block of this heap";
    return *blocks.front();
  }
  static void* allocate(std::size_t size) {
    auto block = std::make_unique<Block>();
    block->bytes.fill('L');
    block->usable = (size + 63) / 64 * 64;
    blocks.push_back(std::move(block));
    return blocks.back()->bytes.data();
  }
  static void release(void* data) {
    Block& block = of(data);
    block.released = true;
    block.wiped_when_released = std::all_of(block.bytes.begin(), block.bytes.begin() + block.usable,
                                            [](unsigned char c) { return c == 0; });
  }
  static std::size_t usable_size(void* data) { return of(data).usable; }
  static void wipe(void* data, std::size_t size) { std::memset(data, 0, size); }
};

class WipingHeapBlocks : public ::testing::Test {
 protected:
  void TearDown() override { RecordingHeap::blocks.clear(); }
};

TEST_F(WipingHeapBlocks, FreeWipesTheWholeUsableSizeBeforeGivingTheBlockBack) {
  void* block = RecordingHeap::allocate(40);
  std::memset(block, 'S', 40);
  release_wiped<RecordingHeap>(block);
  EXPECT_TRUE(RecordingHeap::blocks[0]->released);
  EXPECT_TRUE(RecordingHeap::blocks[0]->wiped_when_released);  // all 64 bytes, not only the 40 asked
  release_wiped<RecordingHeap>(nullptr);
  EXPECT_EQ(RecordingHeap::blocks.size(), 1u);
}

TEST_F(WipingHeapBlocks, ReallocMovesAndWipesUnlessTheBlockStillFitsWell) {
  struct Case {
    std::size_t from, to;
    bool moves;
  };
  for (const Case& c : {Case{40, 200, true},     // grows past its usable size (64)
                        Case{40, 64, false},     // grows inside it
                        Case{200, 130, false},   // cut, still more than half of 256
                        Case{200, 100, true}}) {  // cut to less than half: the cut end would go back as it is
    RecordingHeap::blocks.clear();
    void* block = RecordingHeap::allocate(c.from);
    std::memset(block, 'S', c.from);
    void* resized = resize_wiped<RecordingHeap>(block, c.to);
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(resized != block, c.moves) << c.from << " to " << c.to;
    EXPECT_EQ(RecordingHeap::blocks[0]->released, c.moves);
    EXPECT_EQ(RecordingHeap::blocks[0]->wiped_when_released, c.moves);
    const std::size_t kept = std::min(c.from, c.to);
    EXPECT_TRUE(std::all_of(static_cast<unsigned char*>(resized), static_cast<unsigned char*>(resized) + kept,
                            [](unsigned char ch) { return ch == 'S'; }));
  }
}

TEST_F(WipingHeapBlocks, ReallocToNothingFreesWipedAndFromNothingAllocates) {
  void* block = resize_wiped<RecordingHeap>(nullptr, 10);
  ASSERT_EQ(RecordingHeap::blocks.size(), 1u);
  EXPECT_EQ(resize_wiped<RecordingHeap>(block, 0), nullptr);
  EXPECT_TRUE(RecordingHeap::blocks[0]->wiped_when_released);
}

// The program's own heap. A freed block is read once more, which only a test of the
// heap itself may do: its first bytes may hold the heap's own links, the rest must not
// hold what was written. The address goes through a volatile so that the compiler
// does not see the use after free.
bool holds_fill_past_links(std::uintptr_t address, std::size_t size, unsigned char fill) {
  const auto* bytes = reinterpret_cast<const volatile unsigned char*>(address);
  for (std::size_t i = 32; i < size; ++i)
    if (bytes[i] == fill) return true;
  return false;
}

TEST(WipingHeap, ThisProgramsFreeReallocAndDeleteWipeWhatTheyGiveBack) {
  if (!heap_wipes_freed_blocks()) GTEST_SKIP() << "the sanitizer owns the heap in this build";
  constexpr std::size_t kSize = 256;
  constexpr unsigned char kFill = 0xA5;
  volatile std::uintptr_t address = 0;

  void* freed = std::malloc(kSize);
  ASSERT_NE(freed, nullptr);
  std::memset(freed, kFill, kSize);
  address = reinterpret_cast<std::uintptr_t>(freed);
  std::free(freed);
  EXPECT_FALSE(holds_fill_past_links(address, kSize, kFill)) << "free";

  void* moved = std::malloc(kSize);
  ASSERT_NE(moved, nullptr);
  std::memset(moved, kFill, kSize);
  address = reinterpret_cast<std::uintptr_t>(moved);
  void* grown = std::realloc(moved, 64 * kSize);
  ASSERT_NE(grown, nullptr);
  EXPECT_FALSE(holds_fill_past_links(address, kSize, kFill)) << "realloc";
  std::free(grown);

  auto* deleted = new unsigned char[kSize];
  std::memset(deleted, kFill, kSize);
  address = reinterpret_cast<std::uintptr_t>(deleted);
  delete[] deleted;
  EXPECT_FALSE(holds_fill_past_links(address, kSize, kFill)) << "delete";
}

}  // namespace
}  // namespace quelvar::platform
