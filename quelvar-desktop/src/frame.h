#pragma once
// Native-messaging frames, identical in both directions:
//
//   offset 0, 4 bytes   length, unsigned 32-bit little-endian on every platform
//   offset 4, length    payload: one UTF-8 JSON text
//
// The length must lie in 1..1,048,576. Frames follow each other with nothing between.
// Standard input and output are read and written through 8 KiB buffers that live as
// long as the process; every answer is flushed as soon as it is written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "result.h"

namespace quelvar_desktop {

/// Largest payload in either direction (1 MiB).
inline constexpr std::uint32_t kMaxFrameLength = 1'048'576;
/// Size of the input and output buffers.
inline constexpr std::size_t kStreamBufferSize = 8192;

/// Where bytes come from: standard input in the program, memory in tests and fuzzing.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  /// Reads up to `size` bytes; 0 means end of input.
  virtual Result<std::size_t> read_some(std::uint8_t* data, std::size_t size) = 0;
};

/// Where bytes go.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual Result<void> write_all(const std::uint8_t* data, std::size_t size) = 0;
  virtual Result<void> flush() = 0;
};

/// A file descriptor as a ByteReader (read(2), retried on EINTR).
class FdReader final : public ByteReader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  Result<std::size_t> read_some(std::uint8_t* data, std::size_t size) override;

 private:
  int fd_;
};

/// A file descriptor as a ByteWriter (write(2) until done, retried on EINTR).
class FdWriter final : public ByteWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  Result<void> write_all(const std::uint8_t* data, std::size_t size) override;
  Result<void> flush() override { return {}; }

 private:
  int fd_;
};

/// A reader behind a fixed 8 KiB buffer.
class BufferedInput {
 public:
  explicit BufferedInput(ByteReader& reader) : reader_(reader) {}
  BufferedInput(const BufferedInput&) = delete;
  BufferedInput& operator=(const BufferedInput&) = delete;

  /// Fills `data` with `size` bytes; returns fewer only when the input ended.
  Result<std::size_t> read_up_to(std::uint8_t* data, std::size_t size);

 private:
  ByteReader& reader_;
  std::array<std::uint8_t, kStreamBufferSize> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

/// A writer behind a fixed 8 KiB buffer.
class BufferedOutput {
 public:
  explicit BufferedOutput(ByteWriter& writer) : writer_(writer) {}
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  Result<void> write(const std::uint8_t* data, std::size_t size);
  /// Empties the buffer into the writer, then flushes the writer itself.
  Result<void> flush();

 private:
  /// Hands the buffered bytes to the writer without flushing the writer itself.
  Result<void> drain();

  ByteWriter& writer_;
  std::array<std::uint8_t, kStreamBufferSize> buffer_;
  std::size_t used_ = 0;
};

/// The next payload, or nothing when the input ends before a complete length.
/// A length outside 1..1 MiB fails with FrameTooLarge before any payload byte is read.
Result<std::optional<std::vector<std::uint8_t>>> read_frame(BufferedInput& input);

/// Writes the length and the payload, then flushes. A payload outside 1..1 MiB fails
/// with FrameTooLarge and nothing is written.
Result<void> write_frame(BufferedOutput& output, std::string_view payload);

}  // namespace quelvar_desktop
