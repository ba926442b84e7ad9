#pragma once
// What `list` and `get` print. The listing never carries a password or the record
// document: per record it shows id, record_type, version, title and username (and
// url in its JSON form). The record JSON form is the full record, for `get --field json`.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/text.h"

#include "crypto/secret_buffer.h"
#include "vault/vault_record.h"

namespace quelvar {

/// Where a listing goes as it is written: called with each block in turn.
using ListingSink = std::function<Result<void>(std::string_view block)>;
/// One "{id}\t{record_type}\tv{version}\t{title}\t{username}\n" line per record
/// (nothing for an empty vault), handed to sink in blocks of some tens of kilobytes as
/// they are made, so that a large vault's listing is never held whole; the first
/// failure of the sink ends the writing and is returned.
Result<void> write_listing_text(std::span<const VaultRecord> records, TextDestination destination,
                                const ListingSink& sink);
/// The array of summary objects {id, record_type, title, url, username, version},
/// pretty-printed with a final line feed ("[]\n" for an empty vault), in blocks as above.
Result<void> write_listing_json(std::span<const VaultRecord> records, const ListingSink& sink);
/// The record's nine fields in declaration order, the document nested as raw_json,
/// pretty-printed with a final line feed. The text holds the password, so it is
/// written into a wiping string, never through a growing plain one.
SecretString record_json_form(const VaultRecord& record);

}  // namespace quelvar
