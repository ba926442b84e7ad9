#pragma once
// What `list` and `get` print. The listing never carries a password or the record
// document: per record it shows id, record_type, version, title and username (and
// url in its JSON form). The record JSON form is the full record, for `get --field json`.

#include <string>
#include <vector>

#include "crypto/secret_buffer.h"
#include "vault/vault_record.h"

namespace quelvar {

/// One "{id}\t{record_type}\tv{version}\t{title}\t{username}\n" line per record;
/// empty for an empty vault.
std::string listing_text(const std::vector<VaultRecord>& records);
/// The array of summary objects {id, record_type, title, url, username, version},
/// pretty-printed with a final line feed ("[]\n" for an empty vault).
std::string listing_json(const std::vector<VaultRecord>& records);
/// The record's nine fields in declaration order, the document nested as raw_json,
/// pretty-printed with a final line feed. The text holds the password, so it is
/// written into a wiping string, never through a growing plain one.
SecretString record_json_form(const VaultRecord& record);

}  // namespace quelvar
