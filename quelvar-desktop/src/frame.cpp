/*
 * Moves length-prefixed frames over plain byte streams. Reading takes from the buffered input,
 * which goes to its reader only once it is empty; writing fills the buffered output and ends each
 * frame with a flush. The input buffer may already hold bytes of later frames, so one
 * BufferedInput has to serve a stream for as long as frames are read from it.
 */
#include "frame.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/process_edges.h"

namespace quelvar_desktop {

Result<std::size_t> FdReader::read_some(std::uint8_t* data, std::size_t size) {
  auto n = platform::read_some(fd_, data, size);
  if (!n) return HostError::io_errno(n.error().value);
  return *n;
}

Result<void> FdWriter::write_all(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    auto n = platform::write_some(fd_, data, size);
    if (!n) return HostError::io_errno(n.error().value);
    data += *n;
    size -= *n;
  }
  return {};
}

// For 10,000 bytes with 8,188 left in the buffer, those are copied first; the remaining 1,812 are
// fewer than the buffer holds, so it is refilled and the rest is copied from it.
Result<std::size_t> BufferedInput::read_up_to(std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (begin_ == end_) {
      // A request larger than the buffer goes straight into its destination.
      if (size - done >= buffer_.size()) {
        auto n = reader_.read_some(data + done, size - done);
        if (!n) return std::move(n).error();
        if (*n == 0) break;
        done += *n;
        continue;
      }
      auto n = reader_.read_some(buffer_.data(), buffer_.size());
      if (!n) return std::move(n).error();
      if (*n == 0) break;
      begin_ = 0;
      end_ = *n;
    }
    const std::size_t take = std::min(size - done, end_ - begin_);
    std::memcpy(data + done, buffer_.data() + begin_, take);
    begin_ += take;
    done += take;
  }
  return done;
}

Result<void> BufferedOutput::write(const std::uint8_t* data, std::size_t size) {
  if (size > buffer_.size() - used_) {
    // Older bytes must leave first, or a payload handed over directly would overtake its own
    // header.
    if (auto drained = drain(); !drained) return drained;
    // Too big for the buffer even when empty: hand it over directly.
    if (size >= buffer_.size()) return writer_.write_all(data, size);
  }
  std::memcpy(buffer_.data() + used_, data, size);
  used_ += size;
  return {};
}

Result<void> BufferedOutput::drain() {
  if (used_ == 0) return {};
  const std::size_t pending = used_;
  // Cleared before the write, so bytes from a failed write are dropped and not sent again by a
  // later flush.
  used_ = 0;
  return writer_.write_all(buffer_.data(), pending);
}

Result<void> BufferedOutput::flush() {
  if (auto drained = drain(); !drained) return drained;
  return writer_.flush();
}

Result<std::optional<std::vector<std::uint8_t>>> read_frame(BufferedInput& input) {
  std::uint8_t header[4];
  auto got = input.read_up_to(header, sizeof header);
  if (!got) return std::move(got).error();
  // The browser closing its end, even in the middle of a length, is the normal end.
  if (*got < sizeof header) return std::optional<std::vector<std::uint8_t>>();

  // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of int.
  const std::uint32_t length = std::uint32_t{header[0]} | std::uint32_t{header[1]} << 8 |
                               std::uint32_t{header[2]} << 16 | std::uint32_t{header[3]} << 24;
  // Checked before the vector is sized, so a header can cause a payload allocation of at most 1
  // MiB.
  if (length == 0 || length > kMaxFrameLength) return HostError::frame_too_large();

  std::vector<std::uint8_t> payload(length);
  got = input.read_up_to(payload.data(), length);
  if (!got) return std::move(got).error();
  if (*got < length) {
    return HostError::io("entrada terminou dentro de um frame: " + std::to_string(length) +
                         " bytes anunciados, " + std::to_string(*got) + " recebidos");
  }
  return std::optional<std::vector<std::uint8_t>>(std::move(payload));
}

Result<void> write_frame(BufferedOutput& output, std::string_view payload) {
  if (payload.empty() || payload.size() > kMaxFrameLength) return HostError::frame_too_large();
  const auto length = static_cast<std::uint32_t>(payload.size());
  // The casts keep the low eight bits: 1,048,576 is 0x00100000 and is sent as 00 00 10 00.
  const std::uint8_t header[4] = {
      static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
      static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  if (auto written = output.write(header, sizeof header); !written) return written;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.data());
  if (auto written = output.write(bytes, payload.size()); !written) return written;
  return output.flush();
}

}  // namespace quelvar_desktop
