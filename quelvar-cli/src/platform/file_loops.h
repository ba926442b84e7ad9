#pragma once
// The loops of the file steps that are the same on every system, each over one system
// call its caller hands in (files_posix.cpp, files_windows.cpp): writing all of a span,
// writing zeros over a file's old content, reading a file to its end within a bound.
//   read_some(std::span<std::uint8_t> into)       -> SystemResult<std::size_t>, 0 at the end
//   write_some(std::span<const std::uint8_t> bytes) -> SystemResult<std::size_t>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "foundation/secret_buffer.h"
#include "platform/files.h"
#include "platform/system_error.h"

namespace quelvar::platform {

template <class WriteSome>
SystemResult<void> write_all(std::span<const std::uint8_t> bytes, WriteSome write_some) {
  while (!bytes.empty()) {
    auto written = write_some(bytes);
    if (!written) return std::move(written).error();
    bytes = bytes.subspan(*written);
  }
  return {};
}

template <class WriteSome>
SystemResult<void> write_zeros(std::uint64_t count, WriteSome write_some) {
  static constexpr std::array<std::uint8_t, 65536> kZeros{};
  while (count > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeros.size()));
    if (auto written = write_all(std::span(kZeros.data(), chunk), write_some); !written) return written;
    count -= chunk;
  }
  return {};
}

/// Reads to the end into a buffer that wipes itself; nullopt once more than limit
/// bytes came (the file grew after it was examined).
template <class ReadSome>
SystemResult<std::optional<foundation::SecretBuffer>> read_at_most(std::size_t expected, std::size_t limit,
                                                                   ReadSome read_some) {
  // Room for one byte more than expected, so that the end is seen without a regrowth;
  // SecretBuffer wipes whatever it outgrows, so no copy of the content is left behind.
  foundation::SecretBuffer content(std::min(expected, limit) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (filled > limit) return std::optional<foundation::SecretBuffer>();
      content.resize(std::min(content.size() * 2 + 4096, limit + 1));
    }
    auto got = read_some(content.span().subspan(filled));
    if (!got) return std::move(got).error();
    if (*got == 0) break;
    filled += *got;
  }
  if (filled > limit) return std::optional<foundation::SecretBuffer>();
  content.resize(filled);
  return std::optional<foundation::SecretBuffer>(std::move(content));
}

/// The result of a read that found no content to give: Missing, NotRegularFile or
/// TooLarge.
inline BoundedFile unread_file(FileRead why) { return BoundedFile{why, foundation::SecretBuffer()}; }

}  // namespace quelvar::platform
