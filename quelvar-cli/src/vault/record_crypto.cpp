#include "vault/record_crypto.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/crypto_error.h"
#include "core/text.h"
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

// Text with white space trimmed at both ends. Members almost never have any, and a
// text that starts and ends with a printable ASCII character has none to trim (every
// other white-space character is outside ASCII), so the usual text skips the decoding.
std::string_view trimmed(std::string_view text) {
  const auto plain = [](char c) { return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 0x80; };
  if (!text.empty() && plain(text.front()) && plain(text.back())) return text;
  return trim_white_space(text);
}

void append_folded(std::string& out, std::string_view text) {
  for (const char c : trimmed(text)) out += ascii_lower(c);
}

// The identity part shared by both associated-data strings: "A:I", both trimmed and
// their ASCII letters lower-cased.
void append_folded_identity(std::string& out, std::string_view account_id, std::string_view item_id) {
  append_folded(out, account_id);
  out += ':';
  append_folded(out, item_id);
}

// "A:I:V:T" of the record layer.
void append_record_binding(std::string& out, std::string_view account_id, std::string_view item_id,
                           std::int64_t version, std::string_view canonical_type) {
  append_folded_identity(out, account_id, item_id);
  out += ':';
  out += std::to_string(version < 1 ? 1 : version);
  out += ':';
  out += canonical_type;
}

std::string aead_failure() { return CryptoError::plain(CryptoError::Kind::Aead).display(); }

std::string invalid_input(std::string detail) {
  return CryptoError::with_detail(CryptoError::Kind::InvalidInput, std::move(detail)).display();
}

// Opens items one after another with one cipher context and one document reader, and
// reuses its buffers from item to item: a vault of thousands of small records would
// otherwise spend more on setting up and allocating than on decrypting. Its secret
// buffers (the record key, the plaintext) are wiped when they grow and when the
// opener goes.
class ItemOpener {
 public:
  // The item's record key, valid until the next call.
  Result<ByteView> unwrap(ByteView vault_key, const VaultItemDto& item, std::string_view account_id) {
    if (!base64_decode_into(trimmed(item.wrapped_record_key), sealed_))
      return CliError::crypto("wrapped_record_key base64 inválido");
    if (auto nonce = decode_nonce(item.key_nonce, "key_nonce base64 inválido"); !nonce) return std::move(nonce).error();
    if (auto tag = decode_tag(item.key_auth_tag, "key_auth_tag base64 inválido"); !tag) return std::move(tag).error();

    associated_data_.assign(kRecordKeyWrapLabel);
    append_folded_identity(associated_data_, account_id, item.id);
    make_room(record_key_, sealed_.size());
    const auto failure = [&item](const std::string& text) {
      return CliError::crypto("unwrap_record_key '" + clip_outside_text(item.id) + "': " + text);
    };
    if (!aead_.open(vault_key, nonce_, as_bytes(associated_data_), sealed_, tag_, record_key_.span()))
      return failure(aead_failure());
    if (sealed_.size() != kRecordKeySize) return failure(invalid_input("Tamanho de chave de registro inválido"));
    return ByteView(record_key_.span().first(kRecordKeySize));
  }

  // The item's record. The plaintext lives in the opener's buffer until the next item
  // overwrites it.
  Result<VaultRecord> decrypt(ByteView record_key, const VaultItemDto& item, std::string_view account_id,
                              RecordContent content = RecordContent::Everything) {
    if (!base64_decode_into(trimmed(item.encrypted_blob), sealed_))
      return CliError::crypto("encrypted_blob base64 inválido");
    if (auto nonce = decode_nonce(item.nonce, "nonce base64 inválido"); !nonce) return std::move(nonce).error();
    if (auto tag = decode_tag(item.auth_tag, "auth_tag base64 inválido"); !tag) return std::move(tag).error();

    const auto canonical_type = canonical_record_type(item.record_type);
    if (!canonical_type)
      return CliError::crypto("record_type inválido: " + invalid_input("Tipo de registro de cofre desconhecido"));

    associated_data_.assign(kVaultRecordLabel);
    append_record_binding(associated_data_, account_id, item.id, item.version, *canonical_type);
    make_room(plaintext_, sealed_.size() + RecordDocumentReader::kPadding);
    const auto plaintext = plaintext_.span().first(sealed_.size());
    if (!aead_.open(record_key, nonce_, as_bytes(associated_data_), sealed_, tag_, plaintext))
      return CliError::crypto("decrypt_vault_record '" + clip_outside_text(item.id) + "': " + aead_failure());
    return documents_.read(item, plaintext, content);
  }

 private:
  static Result<void> decode_sized(std::string_view text, const char* failure, Bytes& out, std::size_t expected,
                                   const char* size_message) {
    if (!base64_decode_into(trimmed(text), out)) return CliError::crypto(failure);
    if (out.size() != expected)
      return CliError::crypto(std::string(size_message) + std::to_string(expected) + " bytes, obteve " +
                              std::to_string(out.size()));
    return {};
  }
  Result<void> decode_nonce(std::string_view text, const char* failure) {
    return decode_sized(text, failure, nonce_, kGcmNonceSize, "Nonce AES-GCM inválido: esperado ");
  }
  Result<void> decode_tag(std::string_view text, const char* failure) {
    return decode_sized(text, failure, tag_, kGcmTagSize, "Auth tag AES-GCM inválido: esperado ");
  }

  static void make_room(SecretBuffer& buffer, std::size_t size) {
    if (buffer.size() < size) buffer = SecretBuffer(std::max(size, 2 * buffer.size()));
  }

  Aes256GcmOpener aead_;
  RecordDocumentReader documents_;
  Bytes sealed_, nonce_, tag_;  // what the service holds anyway: not secret
  std::string associated_data_;
  SecretBuffer record_key_;
  SecretBuffer plaintext_;
};

}  // namespace

std::optional<std::string_view> canonical_record_type(std::string_view record_type) {
  const std::string folded = ascii_upper(trimmed(record_type));
  for (const auto& entry : kRecordTypes)
    if (entry.spelling == folded) return entry.canonical;
  return std::nullopt;
}

std::string record_key_associated_data(std::string_view account_id, std::string_view item_id) {
  std::string text(kRecordKeyWrapLabel);
  append_folded_identity(text, account_id, item_id);
  return text;
}

std::string vault_record_associated_data(std::string_view account_id, std::string_view item_id,
                                         std::int64_t version, std::string_view canonical_type) {
  std::string text(kVaultRecordLabel);
  append_record_binding(text, account_id, item_id, version, canonical_type);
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
  ItemOpener opener;
  auto record_key = opener.unwrap(vault_key, item, account_id);
  if (!record_key) return std::move(record_key).error();
  return SecretBuffer(*record_key);
}

Result<VaultRecord> decrypt_vault_record(const SecretBuffer& record_key, const VaultItemDto& item,
                                         std::string_view account_id) {
  ItemOpener opener;
  return opener.decrypt(record_key, item, account_id);
}

Result<std::vector<VaultRecord>> decrypt_vault_items(std::span<const VaultItemDto> items,
                                                     const SecretBuffer& vault_key, std::string_view account_id,
                                                     RecordContent content) {
  std::vector<VaultRecord> records;
  records.reserve(items.size());
  ItemOpener opener;
  for (const VaultItemDto& item : items) {
    // On failure the records so far and the opener's buffers wipe themselves.
    auto record_key = opener.unwrap(vault_key, item, account_id);
    if (!record_key) return std::move(record_key).error();
    auto record = opener.decrypt(*record_key, item, account_id, content);
    if (!record) return std::move(record).error();
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace quelvar
