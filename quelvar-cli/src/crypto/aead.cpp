#include "crypto/aead.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "crypto/openssl_init.h"
#include "crypto/sodium_init.h"
#include "foundation/wipe_memory.h"

namespace quelvar {
namespace {

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

bool sizes_ok(foundation::ByteView key, foundation::ByteView nonce, std::size_t aad, std::size_t text) {
  // GCM allows 2^39-256 bits per message; OpenSSL takes int lengths per update call.
  return key.size() == kAesKeySize && nonce.size() == kGcmNonceSize && aad <= INT_MAX && text <= INT_MAX;
}

// The cipher is fetched from the default provider once: an implicit fetch on every
// initialisation takes a lock and a table lookup each time.
const EVP_CIPHER* aes256gcm_cipher() {
  static EVP_CIPHER* const cipher = [] {
    ensure_openssl_started_without_configuration();
    return EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  }();
  return cipher;
}

}  // namespace

std::optional<SealedBox> aes256gcm_seal(foundation::ByteView key, foundation::ByteView nonce, foundation::ByteView associated_data, foundation::ByteView plaintext) {
  if (!sizes_ok(key, nonce, associated_data.size(), plaintext.size())) return std::nullopt;
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  SealedBox box;
  box.ciphertext.resize(plaintext.size());
  int len = 0;
  if (EVP_EncryptInit_ex(ctx.get(), aes256gcm_cipher(), nullptr, key.data(), nonce.data()) != 1) return std::nullopt;
  if (!associated_data.empty() &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, associated_data.data(), static_cast<int>(associated_data.size())) != 1)
    return std::nullopt;
  if (!plaintext.empty() && EVP_EncryptUpdate(ctx.get(), box.ciphertext.data(), &len, plaintext.data(),
                                              static_cast<int>(plaintext.size())) != 1)
    return std::nullopt;
  if (EVP_EncryptFinal_ex(ctx.get(), box.ciphertext.data() + plaintext.size(), &len) != 1) return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, box.tag.data()) != 1) return std::nullopt;
  return box;
}

// Where the processor has the AES and carry-less multiply instructions, libsodium
// opens each item directly: OpenSSL's provider layer spends more on looking up its
// parameters by name, at every new key and tag, than on decrypting a small record.
// Both are the same standard cipher.
struct Aes256GcmOpener::Context {
  bool native = false;
  CipherContext ctx;  // freeing it clears the key schedule
  bool ready = false;
  // The kept key and its expanded form (round keys and hash-key powers).
  bool kept = false;
  std::array<std::uint8_t, kAesKeySize> kept_key{};
  crypto_aead_aes256gcm_state kept_state{};

  ~Context() {
    foundation::wipe_memory(kept_key.data(), kept_key.size());
    foundation::wipe_memory(&kept_state, sizeof kept_state);
  }
};

Aes256GcmOpener::Aes256GcmOpener() : context_(std::make_unique<Context>()) {
  ensure_sodium_initialised();
  context_->native = crypto_aead_aes256gcm_is_available() == 1;
  if (context_->native) {
    context_->ready = true;
    return;
  }
  context_->ctx.reset(EVP_CIPHER_CTX_new());
  context_->ready = context_->ctx &&
                    EVP_DecryptInit_ex(context_->ctx.get(), aes256gcm_cipher(), nullptr, nullptr, nullptr) == 1;
}
Aes256GcmOpener::~Aes256GcmOpener() = default;

bool Aes256GcmOpener::open(foundation::ByteView key, foundation::ByteView nonce, foundation::ByteView associated_data, foundation::ByteView ciphertext, foundation::ByteView tag,
                           std::span<std::uint8_t> out) {
  if (!context_->ready || !sizes_ok(key, nonce, associated_data.size(), ciphertext.size()) ||
      tag.size() != kGcmTagSize || out.size() < ciphertext.size())
    return false;
  if (context_->native) {
    // The key schedule lives on libsodium's stack and is wiped there. The library
    // wants real pointers even for empty texts.
    std::uint8_t none = 0;
    const auto or_none = [&none](const std::uint8_t* data) { return data ? data : &none; };
    std::uint8_t* plaintext = out.data() ? out.data() : &none;
    return crypto_aead_aes256gcm_decrypt_detached(plaintext, nullptr, or_none(ciphertext.data()), ciphertext.size(),
                                                  tag.data(), or_none(associated_data.data()),
                                                  associated_data.size(), nonce.data(), key.data()) == 0;
  }
  EVP_CIPHER_CTX* ctx = context_->ctx.get();
  int len = 0;
  std::array<std::uint8_t, kGcmTagSize> expected;
  std::copy(tag.begin(), tag.end(), expected.begin());
  // Cipher and nonce length stay from the set-up; only key and nonce change.
  if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data()) != 1) return false;
  if (!associated_data.empty() &&
      EVP_DecryptUpdate(ctx, nullptr, &len, associated_data.data(), static_cast<int>(associated_data.size())) != 1)
    return false;
  if (!ciphertext.empty() &&
      EVP_DecryptUpdate(ctx, out.data(), &len, ciphertext.data(), static_cast<int>(ciphertext.size())) != 1)
    return false;
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kGcmTagSize, expected.data()) != 1) return false;
  // The final call compares tags in constant time.
  return EVP_DecryptFinal_ex(ctx, out.data() + ciphertext.size(), &len) == 1;
}

bool Aes256GcmOpener::open_with_kept_key(foundation::ByteView key, foundation::ByteView nonce, foundation::ByteView associated_data, foundation::ByteView ciphertext,
                                         foundation::ByteView tag, std::span<std::uint8_t> out) {
  Context& c = *context_;
  if (!c.native) return open(key, nonce, associated_data, ciphertext, tag, out);
  if (!c.ready || !sizes_ok(key, nonce, associated_data.size(), ciphertext.size()) || tag.size() != kGcmTagSize ||
      out.size() < ciphertext.size())
    return false;
  // Compared in constant time, like any comparison of keys (crypto_verify_32 is the
  // constant-time comparison made for 32 bytes; sodium_memcmp costs some 15 times more).
  if (!c.kept || crypto_verify_32(c.kept_key.data(), key.data()) != 0) {
    std::copy(key.begin(), key.end(), c.kept_key.begin());
    c.kept = crypto_aead_aes256gcm_beforenm(&c.kept_state, key.data()) == 0;
    if (!c.kept) return false;
  }
  std::uint8_t none = 0;
  const auto or_none = [&none](const std::uint8_t* data) { return data ? data : &none; };
  std::uint8_t* plaintext = out.data() ? out.data() : &none;
  return crypto_aead_aes256gcm_decrypt_detached_afternm(plaintext, nullptr, or_none(ciphertext.data()),
                                                        ciphertext.size(), tag.data(), or_none(associated_data.data()),
                                                        associated_data.size(), nonce.data(), &c.kept_state) == 0;
}

std::optional<foundation::SecretBuffer> aes256gcm_open(foundation::ByteView key, foundation::ByteView nonce, foundation::ByteView associated_data, foundation::ByteView ciphertext,
                                           foundation::ByteView tag) {
  foundation::SecretBuffer plaintext(ciphertext.size());
  Aes256GcmOpener opener;
  // On failure the plaintext buffer (perhaps holding unauthenticated bytes) is wiped
  // by its destructor.
  if (!opener.open(key, nonce, associated_data, ciphertext, tag, plaintext.span())) return std::nullopt;
  return plaintext;
}

}  // namespace quelvar
