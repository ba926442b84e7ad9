#pragma once
// Reading a decrypted record document into a VaultRecord. The document is normally a
// JSON object with string members "title", "username", "password", "url", "notes" or
// "content"; any other JSON value is kept as it is, and bytes that are not one JSON
// document are kept as text inside a substitute object {"notes", "title"}.

#include <cstdint>
#include <span>

#include "vault/vault_item.h"
#include "vault/vault_record.h"

namespace quelvar {

/// The record for item whose decrypted document is plaintext. Copies what it keeps;
/// the caller still owns (and wipes) the plaintext.
VaultRecord record_from_document(const VaultItemDto& item, std::span<const std::uint8_t> plaintext);

}  // namespace quelvar
