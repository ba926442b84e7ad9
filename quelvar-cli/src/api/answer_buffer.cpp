/*
 * Keeps one contiguous body in either of two kinds of storage, heap block or reserved pages, and
 * changes from the first to the second as it grows. append checks the ceiling and leaves any
 * shortage of room to grow; reserve makes a similar choice ahead of the data. A nonzero reserved_
 * marks the paged form, and clear releases accordingly. New memory is obtained before the old is
 * let go, so a failed growth leaves the body intact.
 */
#include "api/answer_buffer.h"

#include "foundation/wipe_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/memory.h"
#include "foundation/wiping_allocator.h"

namespace quelvar {
namespace {

// From this size on a body gets pages of its own. Below it the heap is cheaper, and a
// regrowth copies little.
constexpr std::size_t kPagedFrom = std::size_t{1} << 20;
constexpr std::size_t kSmallestHeapBody = 4096;

}  // namespace

AnswerBuffer::AnswerBuffer(std::string_view text, std::size_t read_past_end) : read_past_end_(read_past_end) {
  if (!reserve(text.size())) return;
  if (!text.empty()) std::memcpy(data_, text.data(), text.size());
  size_ = text.size();
}

AnswerBuffer::AnswerBuffer(AnswerBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      read_past_end_(other.read_past_end_),
      reserved_(std::exchange(other.reserved_, 0)),
      committed_(std::exchange(other.committed_, 0)),
      wipes_(std::exchange(other.wipes_, true)) {}

AnswerBuffer& AnswerBuffer::operator=(AnswerBuffer&& other) noexcept {
  if (this != &other) {
    // The old block goes first, while this buffer's own read_past_end_ still gives the size it was
    // allocated with.
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    read_past_end_ = other.read_past_end_;
    reserved_ = std::exchange(other.reserved_, 0);
    committed_ = std::exchange(other.committed_, 0);
    wipes_ = std::exchange(other.wipes_, true);
  }
  return *this;
}

void AnswerBuffer::clear() {
  if (!data_) return;
  if (reserved_) {
    // Only what was written; the rest was never touched.
    if (wipes_) foundation::wipe_memory(data_, size_);
    platform::release_pages(data_, reserved_);
  } else if (wipes_) {
    foundation::WipingAllocator<char>{}.deallocate(data_, capacity_ + read_past_end_);  // wipes it all
  } else {
    std::allocator<char>{}.deallocate(data_, capacity_ + read_past_end_);
  }
  data_ = nullptr;
  size_ = capacity_ = reserved_ = committed_ = 0;
  wipes_ = true;
}

bool AnswerBuffer::reserve(std::size_t size, std::size_t ceiling) {
  if (data_ && size <= capacity_) return true;
  // Read-ahead room counts towards the limit, so with 64 bytes of it a body of 1 MiB - 64 already
  // gets pages. The ceiling has no say: a small declared length starts on the heap.
  if (size + read_past_end_ >= kPagedFrom)
    return take_pages(platform::rounded_to_pages(std::max(size, ceiling) + read_past_end_), size);
  return take_heap(size);
}

bool AnswerBuffer::append(std::string_view bytes, std::size_t ceiling) {
  // Testing bytes.size() first keeps the subtraction from wrapping, and comparing this way avoids
  // a sum that could overflow.
  if (bytes.size() > ceiling || size_ > ceiling - bytes.size()) return false;
  const std::size_t needed = size_ + bytes.size();
  if (needed > capacity_ && !grow(needed, ceiling)) return false;
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ = needed;
  return true;
}

bool AnswerBuffer::grow(std::size_t needed, std::size_t ceiling) {
  if (reserved_ && needed + read_past_end_ <= reserved_) return commit(needed);
  if (needed + read_past_end_ >= kPagedFrom)
    return take_pages(platform::rounded_to_pages(std::max(needed, ceiling) + read_past_end_), needed);
  // Doubling keeps copies few and the ceiling caps it: with capacity_ 4096 and needed 5000, a
  // ceiling of 1 MiB gives 8192 and one of 6000 gives 6000.
  return take_heap(std::min(std::max({needed, 2 * capacity_, kSmallestHeapBody}), std::max(needed, ceiling)));
}

// A heap block for capacity body bytes; what the buffer held moves there and its old
// block is wiped.
bool AnswerBuffer::take_heap(std::size_t capacity) {
  char* block = nullptr;
  try {
    block = foundation::WipingAllocator<char>{}.allocate(capacity + read_past_end_);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memset(block + size_, 0, capacity + read_past_end_ - size_);
  if (size_) std::memcpy(block, data_, size_);
  // clear resets size_ and wipes_, so both are saved across it. It must follow the copy, which
  // reads the old block.
  const std::size_t size = size_;
  const bool wipes = wipes_;
  clear();
  data_ = block;
  size_ = size;
  wipes_ = wipes;
  capacity_ = capacity;
  return true;
}

// Reserved pages for a body of up to reservation bytes (read-ahead room included),
// committed as far as needed.
bool AnswerBuffer::take_pages(std::size_t reservation, std::size_t needed) {
  char* start = platform::reserve_pages(reservation);
  if (!start) return false;
  // paged owns the reservation from here: if commit fails, its destructor releases the pages and
  // this buffer is unchanged.
  AnswerBuffer paged(read_past_end_);
  paged.data_ = start;
  paged.reserved_ = reservation;
  paged.wipes_ = wipes_;
  if (!paged.commit(needed)) return false;
  if (size_) std::memcpy(paged.data_, data_, size_);
  paged.size_ = size_;
  *this = std::move(paged);
  return true;
}

bool AnswerBuffer::commit(std::size_t needed) {
  const std::size_t wanted = std::min(platform::rounded_to_pages(needed + read_past_end_), reserved_);
  if (wanted > committed_) {
    if (!platform::commit_pages(data_ + committed_, wanted - committed_)) return false;
    committed_ = wanted;
  }
  // Read-ahead bytes stay out of capacity_. With 4096-byte pages, needed 5000 and 64 bytes of
  // read-ahead, 8192 bytes are committed and capacity_ is 8128.
  capacity_ = committed_ - read_past_end_;
  return true;
}

}  // namespace quelvar
