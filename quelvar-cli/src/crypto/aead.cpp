#include "crypto/aead.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace quelvar {
namespace {

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

bool sizes_ok(ByteView key, ByteView nonce, std::size_t aad, std::size_t text) {
  // GCM allows 2^39-256 bits per message; OpenSSL takes int lengths per update call.
  return key.size() == kAesKeySize && nonce.size() == kGcmNonceSize && aad <= INT_MAX && text <= INT_MAX;
}

}  // namespace

std::optional<SealedBox> aes256gcm_seal(ByteView key, ByteView nonce, ByteView associated_data, ByteView plaintext) {
  if (!sizes_ok(key, nonce, associated_data.size(), plaintext.size())) return std::nullopt;
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  SealedBox box;
  box.ciphertext.resize(plaintext.size());
  int len = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) return std::nullopt;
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

std::optional<SecretBuffer> aes256gcm_open(ByteView key, ByteView nonce, ByteView associated_data, ByteView ciphertext,
                                           ByteView tag) {
  if (!sizes_ok(key, nonce, associated_data.size(), ciphertext.size()) || tag.size() != kGcmTagSize) return std::nullopt;
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  SecretBuffer plaintext(ciphertext.size());
  int len = 0;
  std::array<std::uint8_t, kGcmTagSize> expected;
  std::copy(tag.begin(), tag.end(), expected.begin());
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) return std::nullopt;
  if (!associated_data.empty() &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, associated_data.data(), static_cast<int>(associated_data.size())) != 1)
    return std::nullopt;
  if (!ciphertext.empty() && EVP_DecryptUpdate(ctx.get(), plaintext.data(), &len, ciphertext.data(),
                                               static_cast<int>(ciphertext.size())) != 1)
    return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, expected.data()) != 1) return std::nullopt;
  // The final call compares tags in constant time; on failure the plaintext buffer
  // (already filled with unauthenticated bytes) is wiped by its destructor.
  if (EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + ciphertext.size(), &len) != 1) return std::nullopt;
  return plaintext;
}

}  // namespace quelvar
