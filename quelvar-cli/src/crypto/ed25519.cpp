/*
 * Derives Ed25519 key pairs from seeds, then signs and verifies through libsodium. The free
 * functions expand the seed on each call and wipe the result at once, while the signer class
 * expands it in its constructor and keeps it until destruction.
 */
#include "crypto/ed25519.h"

#include <sodium.h>

#include <cassert>

#include "crypto/sodium_init.h"
#include "foundation/wipe_memory.h"

namespace quelvar {
namespace {

// libsodium's secret key is seed ‖ public key; it lives only for one call.
struct ExpandedKey {
  std::array<std::uint8_t, 32> public_key;
  std::array<std::uint8_t, 64> secret_key;
  explicit ExpandedKey(foundation::ByteView seed) {
    // libsodium receives a bare pointer and reads 32 bytes from it, so the seed's length has to be
    // right before the call.
    assert(seed.size() == kEd25519SeedSize);
    ensure_sodium_initialised();
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
  }
  ~ExpandedKey() { foundation::wipe_memory(secret_key.data(), secret_key.size()); }
};

}  // namespace

// The temporary lives until the public key has been copied out, then its destructor wipes the
// secret half.
std::array<std::uint8_t, 32> ed25519_public_key(foundation::ByteView seed) { return ExpandedKey(seed).public_key; }

std::array<std::uint8_t, 64> ed25519_sign(foundation::ByteView seed, foundation::ByteView message) {
  const ExpandedKey key(seed);
  std::array<std::uint8_t, 64> signature;
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), key.secret_key.data());
  return signature;
}

Ed25519Signer::Ed25519Signer(foundation::ByteView seed) {
  assert(seed.size() == kEd25519SeedSize);
  ensure_sodium_initialised();
  crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed.data());
}

Ed25519Signer::~Ed25519Signer() { foundation::wipe_memory(secret_key_.data(), secret_key_.size()); }

bool Ed25519Signer::made_from(foundation::ByteView seed) const {
  // The first 32 bytes of the secret key are the seed itself. The size test must come first,
  // because crypto_verify_32 reads a fixed 32 bytes.
  return seed.size() == kEd25519SeedSize && crypto_verify_32(secret_key_.data(), seed.data()) == 0;
}

std::array<std::uint8_t, 64> Ed25519Signer::sign(foundation::ByteView message) const {
  std::array<std::uint8_t, 64> signature;
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secret_key_.data());
  return signature;
}

bool ed25519_verify(foundation::ByteView public_key, foundation::ByteView message, foundation::ByteView signature) {
  // Both lengths are checked up front, as the libsodium call takes no length for either.
  if (public_key.size() != 32 || signature.size() != 64) return false;
  ensure_sodium_initialised();
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), public_key.data()) == 0;
}

}  // namespace quelvar
