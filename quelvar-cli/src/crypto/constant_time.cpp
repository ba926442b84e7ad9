/*
 * Sizes are compared first, and only non-empty spans of equal size reach sodium_memcmp, which
 * needs libsodium initialised.
 */
#include "crypto/constant_time.h"

#include <sodium.h>

#include "crypto/sodium_init.h"

namespace quelvar {

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  ensure_sodium_initialised();
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quelvar
