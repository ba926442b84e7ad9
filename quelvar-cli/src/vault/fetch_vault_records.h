#pragma once
// fetch_vault_records: one authenticated GET of the vault items, then every record key
// unwrapped with the vault key and every record decrypted, all in memory. All or
// nothing: every record in the service's order, or one error.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "api/api_client.h"
#include "core/result.h"
#include "state/session_data.h"
#include "vault/vault_record.h"

namespace quelvar {

/// "/v1/vault/items", or with "?record_type=" and the filter trimmed and upper-cased
/// when it is not blank. Characters that would change the URL's meaning are
/// percent-encoded; an ordinary type name goes unchanged.
std::string vault_items_path(std::optional<std::string_view> record_type_filter);

/// Checks the session's vault key, fetches the items (the filter only for `list`),
/// and opens every one of them, keeping what `content` names of each. The vault key
/// is wiped before this returns.
asio::awaitable<Result<VaultRecords>> fetch_vault_records(
    ApiClient& client, const SessionData& session, const DeviceKey& device_key,
    std::optional<std::string_view> record_type_filter, RecordContent content = RecordContent::Everything);

}  // namespace quelvar
