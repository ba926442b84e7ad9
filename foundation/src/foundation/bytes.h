#pragma once
// A read-only view of bytes (keys, digests, ciphertexts, wire data) that every
// floor passes around without copying.

#include <cstdint>
#include <span>

namespace quelvar::foundation {

using ByteView = std::span<const std::uint8_t>;

}  // namespace quelvar::foundation
