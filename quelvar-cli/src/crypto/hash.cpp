#include "crypto/hash.h"

#include <sodium.h>

#include <cassert>

#include "crypto/sodium_init.h"

namespace quelvar {
namespace {

// HKDF-Expand over any HMAC (RFC 5869 section 2.3); length is at most 255 blocks.
template <std::size_t HashLen, class Hmac>
SecretBuffer hkdf_expand(ByteView prk, ByteView info, std::size_t length, Hmac hmac) {
  assert(length <= 255 * HashLen);
  SecretBuffer out(length);
  SecretBuffer block;
  SecretBuffer input(HashLen + info.size() + 1);
  std::size_t done = 0;
  for (std::uint8_t counter = 1; done < length; ++counter) {
    std::size_t n = 0;
    std::copy(block.data(), block.data() + block.size(), input.data());
    n += block.size();
    std::copy(info.begin(), info.end(), input.data() + n);
    n += info.size();
    input[n++] = counter;
    block = hmac(prk, ByteView(input.data(), n));
    const std::size_t take = std::min(HashLen, length - done);
    std::copy(block.data(), block.data() + take, out.data() + done);
    done += take;
  }
  return out;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(ByteView data) {
  std::array<std::uint8_t, 32> out;
  crypto_hash_sha256(out.data(), data.data(), data.size());
  return out;
}

std::array<std::uint8_t, 64> sha512(ByteView data) {
  std::array<std::uint8_t, 64> out;
  crypto_hash_sha512(out.data(), data.data(), data.size());
  return out;
}

SecretBuffer sha256_secret(ByteView data) {
  SecretBuffer out(32);
  crypto_hash_sha256(out.data(), data.data(), data.size());
  return out;
}

SecretBuffer hmac_sha256(ByteView key, ByteView message) {
  ensure_sodium_initialised();
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, message.data(), message.size());
  SecretBuffer out(32);
  crypto_auth_hmacsha256_final(&state, out.data());
  sodium_memzero(&state, sizeof state);
  return out;
}

SecretBuffer hmac_sha512(ByteView key, ByteView message) {
  ensure_sodium_initialised();
  crypto_auth_hmacsha512_state state;
  crypto_auth_hmacsha512_init(&state, key.data(), key.size());
  crypto_auth_hmacsha512_update(&state, message.data(), message.size());
  SecretBuffer out(64);
  crypto_auth_hmacsha512_final(&state, out.data());
  sodium_memzero(&state, sizeof state);
  return out;
}

SecretBuffer hkdf_sha256_extract(ByteView salt, ByteView ikm) {
  static const std::uint8_t zeros[32] = {};
  return hmac_sha256(salt.empty() ? ByteView(zeros, 32) : salt, ikm);
}

SecretBuffer hkdf_sha256_expand(ByteView prk, ByteView info, std::size_t length) {
  return hkdf_expand<32>(prk, info, length, hmac_sha256);
}

SecretBuffer hkdf_sha256(ByteView salt, ByteView ikm, ByteView info, std::size_t length) {
  const SecretBuffer prk = hkdf_sha256_extract(salt, ikm);
  return hkdf_sha256_expand(prk, info, length);
}

SecretBuffer hkdf_sha512_extract(ByteView salt, ByteView ikm) {
  static const std::uint8_t zeros[64] = {};
  return hmac_sha512(salt.empty() ? ByteView(zeros, 64) : salt, ikm);
}

SecretBuffer hkdf_sha512_expand(ByteView prk, ByteView info, std::size_t length) {
  return hkdf_expand<64>(prk, info, length, hmac_sha512);
}

}  // namespace quelvar
