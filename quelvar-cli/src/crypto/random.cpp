/*
 * Fills the caller's memory or a new wiping buffer with libsodium's random bytes, initialising the
 * library before each draw.
 */
#include "crypto/random.h"

#include <sodium.h>

#include "crypto/sodium_init.h"

namespace quelvar {

void fill_random(std::span<std::uint8_t> out) {
  ensure_sodium_initialised();
  randombytes_buf(out.data(), out.size());
}

foundation::SecretBuffer random_secret(std::size_t size) {
  foundation::SecretBuffer buffer(size);
  fill_random(buffer.span());
  return buffer;
}

}  // namespace quelvar
