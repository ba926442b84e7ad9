/*
 * Wraps libsodium's SHA-2 and HMAC and builds HKDF from them. Extract is a single HMAC keyed with
 * the salt; its result keys the HMAC calls in the expand template, which chains blocks until the
 * requested length is filled. Keys and derived output travel in SecretBuffer, and the HMAC states
 * on the stack are wiped by hand.
 */
#include "crypto/hash.h"

#include <sodium.h>

#include <cassert>

#include "crypto/sodium_init.h"
#include "foundation/wipe_memory.h"

namespace quelvar {
namespace {

// HKDF-Expand over any HMAC (RFC 5869 section 2.3); length is at most 255 blocks.
template <std::size_t HashLen, class Hmac>
foundation::SecretBuffer hkdf_expand(foundation::ByteView prk, foundation::ByteView info, std::size_t length, Hmac hmac) {
  // The block counter is a single byte starting at 1, so 255 blocks are the limit: 8160 bytes with
  // SHA-256, 16320 with SHA-512.
  assert(length <= 255 * HashLen);
  foundation::SecretBuffer out(length);
  foundation::SecretBuffer block;
  // Sized for the longest input: previous block, info and counter byte. The first round uses less,
  // since there is no previous block yet.
  foundation::SecretBuffer input(HashLen + info.size() + 1);
  std::size_t done = 0;
  for (std::uint8_t counter = 1; done < length; ++counter) {
    std::size_t n = 0;
    // The previous block is copied into the input before it is replaced below; this chaining makes
    // each block depend on the one before.
    std::copy(block.data(), block.data() + block.size(), input.data());
    n += block.size();
    std::copy(info.begin(), info.end(), input.data() + n);
    n += info.size();
    input[n++] = counter;
    block = hmac(prk, foundation::ByteView(input.data(), n));
    // The last block may be used in part: 42 bytes with SHA-256 take 32 from the first block and
    // 10 from the second.
    const std::size_t take = std::min(HashLen, length - done);
    std::copy(block.data(), block.data() + take, out.data() + done);
    done += take;
  }
  return out;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(foundation::ByteView data) {
  std::array<std::uint8_t, 32> out;
  crypto_hash_sha256(out.data(), data.data(), data.size());
  return out;
}

std::array<std::uint8_t, 64> sha512(foundation::ByteView data) {
  std::array<std::uint8_t, 64> out;
  crypto_hash_sha512(out.data(), data.data(), data.size());
  return out;
}

foundation::SecretBuffer sha256_secret(foundation::ByteView data) {
  foundation::SecretBuffer out(32);
  crypto_hash_sha256(out.data(), data.data(), data.size());
  return out;
}

foundation::SecretBuffer hmac_sha256(foundation::ByteView key, foundation::ByteView message) {
  ensure_sodium_initialised();
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, message.data(), message.size());
  foundation::SecretBuffer out(32);
  crypto_auth_hmacsha256_final(&state, out.data());
  // The state is derived from the key, so it must not stay on the stack after the call.
  foundation::wipe_memory(&state, sizeof state);
  return out;
}

foundation::SecretBuffer hmac_sha512(foundation::ByteView key, foundation::ByteView message) {
  ensure_sodium_initialised();
  crypto_auth_hmacsha512_state state;
  crypto_auth_hmacsha512_init(&state, key.data(), key.size());
  crypto_auth_hmacsha512_update(&state, message.data(), message.size());
  foundation::SecretBuffer out(64);
  crypto_auth_hmacsha512_final(&state, out.data());
  foundation::wipe_memory(&state, sizeof state);
  return out;
}

foundation::SecretBuffer hkdf_sha256_extract(foundation::ByteView salt, foundation::ByteView ikm) {
  static const std::uint8_t zeros[32] = {};
  return hmac_sha256(salt.empty() ? foundation::ByteView(zeros, 32) : salt, ikm);
}

foundation::SecretBuffer hkdf_sha256_expand(foundation::ByteView prk, foundation::ByteView info, std::size_t length) {
  // The template argument must equal the output size of the HMAC passed in, because expand copies
  // up to that many bytes from each block.
  return hkdf_expand<32>(prk, info, length, hmac_sha256);
}

foundation::SecretBuffer hkdf_sha256(foundation::ByteView salt, foundation::ByteView ikm, foundation::ByteView info, std::size_t length) {
  // The extracted key exists only for this call; callers that need several outputs from one input
  // can extract once and expand with different info.
  const foundation::SecretBuffer prk = hkdf_sha256_extract(salt, ikm);
  return hkdf_sha256_expand(prk, info, length);
}

foundation::SecretBuffer hkdf_sha512_extract(foundation::ByteView salt, foundation::ByteView ikm) {
  static const std::uint8_t zeros[64] = {};
  return hmac_sha512(salt.empty() ? foundation::ByteView(zeros, 64) : salt, ikm);
}

foundation::SecretBuffer hkdf_sha512_expand(foundation::ByteView prk, foundation::ByteView info, std::size_t length) {
  return hkdf_expand<64>(prk, info, length, hmac_sha512);
}

}  // namespace quelvar
