#pragma once
// In-memory stand-ins for standard input and output, shared by the unit tests.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frame.h"

namespace quelvar_desktop::testing {

/// Serves one scripted chunk per read (split further if the caller asks for less),
/// then end of input, or an EIO failure when `fail_at_end` is set.
class ScriptedReader final : public ByteReader {
 public:
  explicit ScriptedReader(std::vector<std::string> chunks, bool fail_at_end = false)
      : chunks_(std::move(chunks)), fail_at_end_(fail_at_end) {}

  Result<std::size_t> read_some(std::uint8_t* data, std::size_t size) override {
    ++reads;
    while (next_ < chunks_.size() && offset_ == chunks_[next_].size()) ++next_, offset_ = 0;
    if (next_ == chunks_.size()) {
      if (fail_at_end_) return HostError::io_errno(EIO);
      return std::size_t{0};
    }
    const std::string& chunk = chunks_[next_];
    const std::size_t n = std::min(size, chunk.size() - offset_);
    std::memcpy(data, chunk.data() + offset_, n);
    offset_ += n;
    return n;
  }

  int reads = 0;

 private:
  std::vector<std::string> chunks_;
  bool fail_at_end_;
  std::size_t next_ = 0;
  std::size_t offset_ = 0;
};

/// Collects what is written; remembers how often it was flushed.
class MemoryWriter final : public ByteWriter {
 public:
  Result<void> write_all(const std::uint8_t* data, std::size_t size) override {
    if (fail) return HostError::io_errno(EPIPE);
    bytes.append(reinterpret_cast<const char*>(data), size);
    return {};
  }
  Result<void> flush() override {
    ++flushes;
    return {};
  }

  std::string bytes;
  int flushes = 0;
  bool fail = false;
};

/// The four little-endian length bytes.
inline std::string le32(std::uint32_t n) {
  return {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
          static_cast<char>(n >> 24)};
}

/// A whole frame around `payload`.
inline std::string frame(std::string_view payload) {
  return le32(static_cast<std::uint32_t>(payload.size())) + std::string(payload);
}

}  // namespace quelvar_desktop::testing
