#include "crypto/random.h"

#include "crypto/sodium_init.h"

namespace quelvar {

void fill_random(std::span<std::uint8_t> out) {
  ensure_sodium_initialised();
  randombytes_buf(out.data(), out.size());
}

SecretBuffer random_secret(std::size_t size) {
  SecretBuffer buffer(size);
  fill_random(buffer.span());
  return buffer;
}

}  // namespace quelvar
