#pragma once
// The operating system's cryptographically secure random source (libsodium's
// randombytes, which reads getrandom(2) on Linux).

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/secret_buffer.h"

namespace quelvar {

void fill_random(std::span<std::uint8_t> out);
foundation::SecretBuffer random_secret(std::size_t size);

}  // namespace quelvar
