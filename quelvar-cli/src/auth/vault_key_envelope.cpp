/*
 * Recovers the vault key from the hexadecimal text the service stores, going from text to bytes to
 * authenticated decryption. Each stage has its own error, and plaintext is returned only if the
 * tag verifies.
 */
#include "auth/vault_key_envelope.h"

#include "foundation/white_space.h"
#include "core/text.h"
#include "crypto/aead.h"
#include "crypto/codec.h"

namespace quelvar {

Result<foundation::SecretBuffer> open_vault_key_envelope(std::string_view envelope_hex, const foundation::SecretBuffer& envelope_key) {
  const auto envelope = hex_decode(foundation::trim_white_space(envelope_hex));
  if (!envelope) return CliError::crypto("user_encrypted_vault_key com hex inválido");
  // The slices below rely on this exact size.
  if (envelope->size() != kVaultKeyEnvelopeSize) return CliError::crypto("Tamanho inválido de user_encrypted_vault_key");

  const foundation::ByteView bytes(*envelope);
  // The 60 bytes split into 12 of nonce, 60 - 12 - 16 = 32 of ciphertext and 16 of tag.
  auto vault_key = aes256gcm_open(envelope_key.span(), bytes.first(kGcmNonceSize), as_bytes(kVaultKeyEnvelopeLabel),
                                  bytes.subspan(kGcmNonceSize, kVaultKeyEnvelopeSize - kGcmNonceSize - kGcmTagSize),
                                  bytes.last(kGcmTagSize));
  if (!vault_key) return CliError::crypto("Falha ao decifrar Vault Key com export_key OPAQUE (tag AEAD inválida)");
  return std::move(*vault_key);
}

}  // namespace quelvar
