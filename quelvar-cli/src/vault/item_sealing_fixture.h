#pragma once
// Test and benchmark support: seals a record document into an item the way a
// writing client does (fresh record key, fresh nonces, both layers bound to account,
// id, version and canonical type). Header-only so it never enters the program.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "crypto/aead.h"
#include "crypto/codec.h"
#include "crypto/random.h"
#include "vault/record_crypto.h"
#include "vault/vault_item.h"

namespace quelvar::testing {

struct ItemToSeal {
  std::string id;
  std::string record_type = "LOGIN";
  std::int64_t version = 1;
  std::string document;
  /// Overrides the record key's length (a valid key has 32 bytes).
  std::size_t record_key_size = 32;
};

/// A sealed item that owns its texts; view() is the VaultItemDto the vault reads.
struct SealedItem {
  std::string id;
  std::string record_type;
  std::string encrypted_blob;
  std::string nonce;
  std::string auth_tag;
  std::string wrapped_record_key;
  std::string key_nonce;
  std::string key_auth_tag;
  std::int64_t version = 0;

  VaultItemDto view() const {
    return {id, record_type, encrypted_blob, nonce, auth_tag, wrapped_record_key, key_nonce, key_auth_tag, version};
  }
};

inline SealedItem seal_vault_item(foundation::ByteView vault_key, std::string_view account_id, const ItemToSeal& plain) {
  const foundation::SecretBuffer record_key = random_secret(plain.record_key_size);
  Bytes key_nonce(kGcmNonceSize), nonce(kGcmNonceSize);
  fill_random(key_nonce);
  fill_random(nonce);

  const std::string key_ad = record_key_associated_data(account_id, plain.id);
  const auto wrapped = aes256gcm_seal(vault_key, key_nonce, as_bytes(key_ad), record_key);
  // Sealing an unknown type lets tests reach the type check; its name goes in as given.
  const std::string_view type = canonical_record_type(plain.record_type).value_or(plain.record_type);
  const std::string record_ad = vault_record_associated_data(account_id, plain.id, plain.version, type);
  // A wrong-sized record key never gets as far as the record layer; any key will do there.
  const foundation::SecretBuffer record_layer_key = plain.record_key_size == 32 ? record_key.clone() : random_secret(32);
  const auto sealed = aes256gcm_seal(record_layer_key, nonce, as_bytes(record_ad), as_bytes(plain.document));

  SealedItem item;
  item.id = plain.id;
  item.record_type = plain.record_type;
  item.version = plain.version;
  item.wrapped_record_key = base64_encode(wrapped->ciphertext);
  item.key_nonce = base64_encode(key_nonce);
  item.key_auth_tag = base64_encode(wrapped->tag);
  item.encrypted_blob = base64_encode(sealed->ciphertext);
  item.nonce = base64_encode(nonce);
  item.auth_tag = base64_encode(sealed->tag);
  return item;
}

/// The item as the service lists it, members in declaration order, with one member the
/// client ignores (created_at).
inline nlohmann::ordered_json sealed_item_json(const SealedItem& item, std::string_view created_at) {
  return {{"id", item.id},
          {"record_type", item.record_type},
          {"encrypted_blob", item.encrypted_blob},
          {"nonce", item.nonce},
          {"auth_tag", item.auth_tag},
          {"wrapped_record_key", item.wrapped_record_key},
          {"key_nonce", item.key_nonce},
          {"key_auth_tag", item.key_auth_tag},
          {"version", item.version},
          {"created_at", created_at}};
}

}  // namespace quelvar::testing
