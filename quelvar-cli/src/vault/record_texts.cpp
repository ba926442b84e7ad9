#include "vault/record_texts.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "foundation/wiping_allocator.h"

namespace quelvar {
namespace {

constexpr std::size_t kFirstBlock = std::size_t{16} << 10;
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

}  // namespace

RecordTexts::RecordTexts(RecordTexts&& other) noexcept : blocks_(std::exchange(other.blocks_, {})) {}

RecordTexts& RecordTexts::operator=(RecordTexts&& other) noexcept {
  if (this != &other) {
    clear();
    blocks_ = std::exchange(other.blocks_, {});
  }
  return *this;
}

void RecordTexts::clear() {
  // Bytes past the high-water mark were never written here: no secret to wipe, and
  // wiping them would only touch pages the arena never used.
  for (const Block& block : blocks_) {
    foundation::wipe_memory(block.data, block.written);
    std::allocator<char>{}.deallocate(block.data, block.size);
  }
  blocks_.clear();
}

char* RecordTexts::room(std::size_t size) {
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < size) {
    // Blocks double up to a ceiling, so a small vault takes little and the unused end
    // of the last block stays small; a text longer than a block gets one of its own.
    const std::size_t grown = blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().size, kLargestBlock);
    const std::size_t block_size = std::max(size, grown);
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(Block{std::allocator<char>{}.allocate(block_size), block_size, 0, 0});
  }
  Block& block = blocks_.back();
  char* start = block.data + block.used;
  block.used += size;
  block.written = std::max(block.written, block.used);
  return start;
}

void RecordTexts::shrink_last(char* start, std::size_t size) {
  Block& block = blocks_.back();
  block.used = static_cast<std::size_t>(start - block.data) + size;
}

std::string_view RecordTexts::keep(std::string_view text) {
  if (text.empty()) return {};
  char* start = room(text.size());
  std::memcpy(start, text.data(), text.size());
  return {start, text.size()};
}

}  // namespace quelvar
