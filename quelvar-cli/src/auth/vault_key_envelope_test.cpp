/*
 * Seals a known vault key into a hex envelope, opens it again with open_vault_key_envelope() and
 * checks either the recovered bytes or the exact error. Both tests start from one valid envelope
 * and derive their variants by editing its text, the key or the label. For a 32-byte vault key the
 * envelope is 60 bytes (12 nonce, 32 ciphertext, 16 tag), so 120 hex digits.
 */
#include "auth/vault_key_envelope.h"

#include <gtest/gtest.h>

#include "crypto/aead.h"
#include "crypto/codec.h"

namespace quelvar {
namespace {

// An envelope sealed the way the writing client seals it.
std::string seal_envelope(const foundation::SecretBuffer& key, foundation::ByteView vault_key, std::string_view label) {
  // A fixed nonce gives the same envelope on every run, so edits to the text have a predictable
  // effect.
  const Bytes nonce(kGcmNonceSize, 0x42);
  const auto box = aes256gcm_seal(key.span(), nonce, as_bytes(label), vault_key);
  // The order is nonce, ciphertext, tag. The label goes into the seal but not into the envelope,
  // so the opener has to supply the same one.
  Bytes envelope = nonce;
  envelope.insert(envelope.end(), box->ciphertext.begin(), box->ciphertext.end());
  envelope.insert(envelope.end(), box->tag.begin(), box->tag.end());
  return hex_encode(envelope);
}

foundation::SecretBuffer filled(std::size_t size, std::uint8_t value) {
  foundation::SecretBuffer out(size);
  for (auto& b : out.span()) b = value;
  return out;
}

TEST(VaultKeyEnvelope, OpensWithTheEnvelopeKeyAndLabel) {
  const foundation::SecretBuffer key = filled(32, 0x11), vault_key = filled(32, 0x77);
  const std::string envelope = seal_envelope(key, vault_key.span(), kVaultKeyEnvelopeLabel);
  ASSERT_EQ(kVaultKeyEnvelopeLabel.size(), 35u);

  // Hex digits must be accepted in either case, and white space around them must be dropped before
  // decoding.
  std::string upper = envelope;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& text : {envelope, " " + upper + "\n"}) {
    auto opened = open_vault_key_envelope(text, key);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    EXPECT_EQ(hex_encode(opened->span()), hex_encode(vault_key.span()));
  }
}

TEST(VaultKeyEnvelope, Failures) {
  const foundation::SecretBuffer key = filled(32, 0x11), vault_key = filled(32, 0x77);
  const std::string good = seal_envelope(key, vault_key.span(), kVaultKeyEnvelopeLabel);
  std::string changed_tag = good;
  // The last digit belongs to the tag. Choosing '1' for '0' and '0' for anything else guarantees a
  // real change that is still valid hex.
  changed_tag.back() = changed_tag.back() == '0' ? '1' : '0';
  const std::string bad_hex = "user_encrypted_vault_key com hex inválido";
  const std::string bad_size = "Tamanho inválido de user_encrypted_vault_key";
  const std::string bad_tag = "Falha ao decifrar Vault Key com export_key OPAQUE (tag AEAD inválida)";
  struct Case {
    std::string text;
    const foundation::SecretBuffer* key;
    // A reference, so the message strings must outlive the cases.
    const std::string& message;
  };
  const foundation::SecretBuffer other_key = filled(32, 0x12);
  // Hex is judged before size: dropping one digit leaves 119, an odd count, and gives the hex
  // error. Replacing the first byte with a trailing "zz" keeps 120 characters, so only the digits
  // can be at fault. An empty text decodes to zero bytes and fails on size.
  const Case cases[] = {
      {good.substr(0, 118), &key, bad_size},  // 59 bytes
      {good + "00", &key, bad_size},          // 61 bytes
      {"", &key, bad_size},
      {good.substr(1), &key, bad_hex},
      {good.substr(2) + "zz", &key, bad_hex},
      {changed_tag, &key, bad_tag},
      {good, &other_key, bad_tag},
      {seal_envelope(key, vault_key.span(), "quelvar-user-encrypted-vault-key-v2"), &key, bad_tag},
  };
  for (const auto& c : cases) {
    auto opened = open_vault_key_envelope(c.text, *c.key);
    ASSERT_FALSE(opened.ok()) << c.text;
    EXPECT_EQ(opened.error().category(), ErrorCategory::Crypto);
    EXPECT_EQ(opened.error().message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace quelvar
