#pragma once
// Comparison of secret-dependent values (MACs, tags) in time that does not depend
// on where the first difference lies, so a peer cannot learn a MAC byte by byte.

#include <cstdint>
#include <span>

namespace quelvar {

/// Equal sizes and equal bytes; the size check itself is not secret.
[[nodiscard]] bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace quelvar
