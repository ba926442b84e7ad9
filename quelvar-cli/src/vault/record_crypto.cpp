#include "vault/record_crypto.h"

#include <array>
#include <utility>

#include "core/crypto_error.h"
#include "core/text.h"
#include "core/white_space.h"
#include "crypto/aead.h"
#include "crypto/codec.h"
#include "vault/record_document.h"

namespace quelvar {
namespace {

constexpr std::size_t kRecordKeySize = 32;
constexpr std::size_t kVaultKeySize = 32;

struct RecordTypeSpelling {
  std::string_view spelling;
  std::string_view canonical;
};
constexpr std::array<RecordTypeSpelling, 9> kRecordTypes = {{
    {"LOGIN", "LOGIN"},
    {"NOTE", "NOTE"},
    {"CREDIT_CARD", "CREDIT_CARD"},
    {"CARD", "CREDIT_CARD"},
    {"PASSKEY", "PASSKEY"},
    {"IDENTITY", "IDENTITY"},
    {"ID", "IDENTITY"},
    {"DOCUMENT", "DOCUMENT"},
    {"CUSTOM", "CUSTOM"},
}};

// The identity part shared by both associated-data strings: "A:I" folded.
std::string folded_identity(std::string_view account_id, std::string_view item_id) {
  std::string text = ascii_lower(trim_white_space(account_id));
  text += ':';
  text += ascii_lower(trim_white_space(item_id));
  return text;
}

// Decodes one base64 member (white space around it trimmed).
Result<Bytes> decode_member(const std::string& text, const char* failure) {
  auto bytes = base64_decode(trim_white_space(text));
  if (!bytes) return CliError::crypto(failure);
  return std::move(*bytes);
}

Result<Bytes> decode_sized_member(const std::string& text, const char* failure, std::size_t expected,
                                  const char* size_message) {
  auto bytes = decode_member(text, failure);
  if (!bytes) return bytes;
  if (bytes->size() != expected)
    return CliError::crypto(std::string(size_message) + std::to_string(expected) + " bytes, obteve " +
                            std::to_string(bytes->size()));
  return bytes;
}

Result<Bytes> decode_nonce(const std::string& text, const char* failure) {
  return decode_sized_member(text, failure, kGcmNonceSize, "Nonce AES-GCM inválido: esperado ");
}

Result<Bytes> decode_tag(const std::string& text, const char* failure) {
  return decode_sized_member(text, failure, kGcmTagSize, "Auth tag AES-GCM inválido: esperado ");
}

std::string aead_failure() { return CryptoError::plain(CryptoError::Kind::Aead).display(); }

std::string invalid_input(std::string detail) {
  return CryptoError::with_detail(CryptoError::Kind::InvalidInput, std::move(detail)).display();
}

}  // namespace

std::optional<std::string_view> canonical_record_type(std::string_view record_type) {
  const std::string folded = ascii_upper(trim_white_space(record_type));
  for (const auto& entry : kRecordTypes)
    if (entry.spelling == folded) return entry.canonical;
  return std::nullopt;
}

std::string record_key_associated_data(std::string_view account_id, std::string_view item_id) {
  return std::string(kRecordKeyWrapLabel) + folded_identity(account_id, item_id);
}

std::string vault_record_associated_data(std::string_view account_id, std::string_view item_id,
                                         std::int64_t version, std::string_view canonical_type) {
  std::string text = std::string(kVaultRecordLabel) + folded_identity(account_id, item_id);
  text += ':';
  text += std::to_string(version < 1 ? 1 : version);
  text += ':';
  text += canonical_type;
  return text;
}

Result<SecretBuffer> parse_vault_key(std::string_view vault_key_hex) {
  auto key = hex_decode_secret(trim_white_space(vault_key_hex));
  if (!key) return CliError::crypto("vault_key_hex inválida na sessão");
  if (key->size() != kVaultKeySize) return CliError::crypto("vault_key deve ter 32 bytes");
  return std::move(*key);
}

Result<SecretBuffer> unwrap_record_key(const SecretBuffer& vault_key, const VaultItemDto& item,
                                       std::string_view account_id) {
  auto wrapped = decode_member(item.wrapped_record_key, "wrapped_record_key base64 inválido");
  if (!wrapped) return std::move(wrapped).error();
  auto nonce = decode_nonce(item.key_nonce, "key_nonce base64 inválido");
  if (!nonce) return std::move(nonce).error();
  auto tag = decode_tag(item.key_auth_tag, "key_auth_tag base64 inválido");
  if (!tag) return std::move(tag).error();

  const std::string associated_data = record_key_associated_data(account_id, item.id);
  auto record_key = aes256gcm_open(vault_key, *nonce, as_bytes(associated_data), *wrapped, *tag);
  const std::string context = "unwrap_record_key '" + item.id + "': ";
  if (!record_key) return CliError::crypto(context + aead_failure());
  // A wrong-sized key is dropped here; its buffer wipes itself.
  if (record_key->size() != kRecordKeySize)
    return CliError::crypto(context + invalid_input("Tamanho de chave de registro inválido"));
  return std::move(*record_key);
}

Result<VaultRecord> decrypt_vault_record(const SecretBuffer& record_key, const VaultItemDto& item,
                                         std::string_view account_id) {
  auto ciphertext = decode_member(item.encrypted_blob, "encrypted_blob base64 inválido");
  if (!ciphertext) return std::move(ciphertext).error();
  auto nonce = decode_nonce(item.nonce, "nonce base64 inválido");
  if (!nonce) return std::move(nonce).error();
  auto tag = decode_tag(item.auth_tag, "auth_tag base64 inválido");
  if (!tag) return std::move(tag).error();

  const auto canonical_type = canonical_record_type(item.record_type);
  if (!canonical_type)
    return CliError::crypto("record_type inválido: " + invalid_input("Tipo de registro de cofre desconhecido"));

  const std::string associated_data =
      vault_record_associated_data(account_id, item.id, item.version, *canonical_type);
  // The plaintext lives in a wiping buffer and dies at the end of this call.
  const auto plaintext = aes256gcm_open(record_key, *nonce, as_bytes(associated_data), *ciphertext, *tag);
  if (!plaintext) return CliError::crypto("decrypt_vault_record '" + item.id + "': " + aead_failure());
  return record_from_document(item, *plaintext);
}

Result<std::vector<VaultRecord>> decrypt_vault_items(std::vector<VaultItemDto> items,
                                                     const SecretBuffer& vault_key, std::string_view account_id) {
  std::vector<VaultRecord> records;
  records.reserve(items.size());
  for (VaultItemDto& item : items) {
    auto record_key = unwrap_record_key(vault_key, item, account_id);
    if (!record_key) return std::move(record_key).error();  // the records so far wipe themselves
    auto record = decrypt_vault_record(*record_key, item, account_id);
    if (!record) return std::move(record).error();
    records.push_back(std::move(*record));
    item = VaultItemDto{};  // its memory is reused by the records that follow
  }
  return records;
}

}  // namespace quelvar
