/*
 * Puts size and validity checks around libsodium's ristretto255 calls and builds hashing to
 * elements and scalars on a SHA-512 expander. Both hash functions request 64 bytes from the
 * expander, then send them through either the one-way map or reduction modulo the group order. The
 * sizes of scalars and uniform input are preconditions stated by assert, whereas a bad element or
 * a zero scalar is reported through the return value.
 */
#include "crypto/ristretto255.h"

#include <sodium.h>

#include <algorithm>
#include <cassert>

#include "crypto/sodium_init.h"
#include "foundation/wipe_memory.h"

namespace quelvar {
namespace {

constexpr std::size_t kSha512Size = crypto_hash_sha512_BYTES;   // b_in_bytes
constexpr std::size_t kSha512BlockSize = 128;                   // s_in_bytes

// Hashes the parts in order; the state is wiped because the input may be a password.
template <class... Parts>
void sha512_of(std::uint8_t* out, const Parts&... parts) {
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  (crypto_hash_sha512_update(&state, parts.data(), parts.size()), ...);
  crypto_hash_sha512_final(&state, out);
  foundation::wipe_memory(&state, sizeof state);
}

bool has_size(foundation::ByteView bytes, std::size_t size) { return bytes.size() == size; }

}  // namespace

std::optional<foundation::SecretBuffer> expand_message_xmd_sha512(foundation::ByteView message, foundation::ByteView dst, std::size_t length) {
  // Rounds up to whole 64-byte blocks: 100 bytes need 2, and 0 bytes give 0 blocks, which is
  // refused below.
  const std::size_t blocks = (length + kSha512Size - 1) / kSha512Size;
  // The block counter and the DST length each have one byte in the hash input, the output length
  // two. 255 blocks are 16320 bytes, so that limit is met first; the length test also catches
  // sizes so large that the rounding above wraps.
  if (blocks == 0 || blocks > 255 || length > 65535 || dst.size() > 255) return std::nullopt;

  const std::uint8_t dst_length = static_cast<std::uint8_t>(dst.size());
  // One full SHA-512 input block of zeros, hashed ahead of the message.
  const std::array<std::uint8_t, kSha512BlockSize> z_pad{};
  // For a 64-byte request these are 0x00, 0x40, 0x00; the last is the zero counter that sets b_0
  // apart from the blocks numbered from 1.
  const std::array<std::uint8_t, 3> length_and_zero{static_cast<std::uint8_t>(length >> 8),
                                                    static_cast<std::uint8_t>(length & 0xff), 0};
  const std::array<std::uint8_t, 1> dst_suffix{dst_length};

  // b_0 mixes in the whole message; each later block hashes b_0 xor the previous one.
  foundation::SecretBuffer b0(kSha512Size);
  sha512_of(b0.data(), foundation::ByteView(z_pad), message, foundation::ByteView(length_and_zero), dst, foundation::ByteView(dst_suffix));

  foundation::SecretBuffer uniform(blocks * kSha512Size);
  foundation::SecretBuffer chained(kSha512Size);
  for (std::size_t i = 1; i <= blocks; ++i) {
    // Block i starts at (i - 1) * 64, so its predecessor starts at (i - 2) * 64: for i = 2 that is
    // offset 0. The first block has no predecessor and takes b_0 unchanged, which also keeps i - 2
    // from wrapping below zero.
    for (std::size_t j = 0; j < kSha512Size; ++j)
      chained[j] = i == 1 ? b0[j] : (b0[j] ^ uniform[(i - 2) * kSha512Size + j]);
    const std::array<std::uint8_t, 1> counter{static_cast<std::uint8_t>(i)};
    sha512_of(uniform.data() + (i - 1) * kSha512Size, foundation::ByteView(chained.span()), foundation::ByteView(counter), dst,
              foundation::ByteView(dst_suffix));
  }
  // A 100-byte request fills 128 bytes and keeps the first 100; a multiple of 64 needs no copy.
  if (uniform.size() == length) return uniform;
  return foundation::SecretBuffer(uniform.data(), length);
}

bool ristretto255_is_valid_element(foundation::ByteView encoding) {
  ensure_sodium_initialised();
  // The size is tested first because libsodium reads 32 bytes whatever the view holds. The
  // identity is a canonical encoding of all zeros and passes the point check, hence the separate
  // zero test.
  return has_size(encoding, kRistrettoElementSize) && crypto_core_ristretto255_is_valid_point(encoding.data()) == 1 &&
         !sodium_is_zero(encoding.data(), encoding.size());
}

// Returns a plain array that is not wiped; ristretto255_hash_to_group calls the map directly so
// that its element goes straight into a wiping buffer.
RistrettoElement ristretto255_from_uniform(foundation::ByteView uniform64) {
  assert(has_size(uniform64, kRistrettoUniformSize));
  ensure_sodium_initialised();
  RistrettoElement element;
  crypto_core_ristretto255_from_hash(element.data(), uniform64.data());
  return element;
}

foundation::SecretBuffer ristretto255_hash_to_group(foundation::ByteView message, foundation::ByteView dst) {
  // A 64-byte request is always within the construction's limits; only the DST length can fail.
  auto uniform = expand_message_xmd_sha512(message, dst, kRistrettoUniformSize);
  assert(uniform);
  ensure_sodium_initialised();
  foundation::SecretBuffer element(kRistrettoElementSize);
  crypto_core_ristretto255_from_hash(element.data(), uniform->data());
  return element;
}

foundation::SecretBuffer ristretto255_hash_to_scalar(foundation::ByteView message, foundation::ByteView dst) {
  auto uniform = expand_message_xmd_sha512(message, dst, kRistrettoUniformSize);
  assert(uniform);
  // The result can be zero in principle, so a caller that needs a usable key must test it, as
  // oprf_derive_key_pair does.
  return ristretto255_scalar_reduce(uniform->span());
}

foundation::SecretBuffer ristretto255_scalar_reduce(foundation::ByteView wide64) {
  assert(has_size(wide64, kRistrettoUniformSize));
  ensure_sodium_initialised();
  foundation::SecretBuffer scalar(kRistrettoScalarSize);
  crypto_core_ristretto255_scalar_reduce(scalar.data(), wide64.data());
  return scalar;
}

bool ristretto255_scalar_is_zero(foundation::ByteView scalar) {
  assert(has_size(scalar, kRistrettoScalarSize));
  // sodium_is_zero takes the same time for any content of a given length, so a secret scalar does
  // not leak through timing.
  return sodium_is_zero(scalar.data(), scalar.size()) == 1;
}

std::optional<foundation::SecretBuffer> ristretto255_scalar_invert(foundation::ByteView scalar) {
  assert(has_size(scalar, kRistrettoScalarSize));
  ensure_sodium_initialised();
  foundation::SecretBuffer inverse(kRistrettoScalarSize);
  if (crypto_core_ristretto255_scalar_invert(inverse.data(), scalar.data()) != 0) return std::nullopt;
  return inverse;
}

std::optional<foundation::SecretBuffer> ristretto255_scalarmult(foundation::ByteView scalar, foundation::ByteView element) {
  assert(has_size(scalar, kRistrettoScalarSize));
  // This check also initialises libsodium and ensures 32 readable bytes before the multiplication.
  if (!ristretto255_is_valid_element(element)) return std::nullopt;
  foundation::SecretBuffer product(kRistrettoElementSize);
  // libsodium refuses an invalid point and an identity result.
  if (crypto_scalarmult_ristretto255(product.data(), scalar.data(), element.data()) != 0) return std::nullopt;
  return product;
}

std::optional<foundation::SecretBuffer> ristretto255_scalarmult_base(foundation::ByteView scalar) {
  assert(has_size(scalar, kRistrettoScalarSize));
  // With no element to validate, initialisation has to be requested here directly.
  ensure_sodium_initialised();
  foundation::SecretBuffer product(kRistrettoElementSize);
  if (crypto_scalarmult_ristretto255_base(product.data(), scalar.data()) != 0) return std::nullopt;
  return product;
}

}  // namespace quelvar
