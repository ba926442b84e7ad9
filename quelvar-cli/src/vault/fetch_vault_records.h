#pragma once
// fetch_vault_records: one authenticated GET of the vault items, then every record key
// unwrapped with the vault key and every record decrypted, all in memory. All or
// nothing: every record in the service's order, or one error.

#include <optional>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "api/api_client.h"
#include "core/result.h"
#include "state/session_data.h"
#include "vault/vault_record.h"

namespace quelvar {

asio::awaitable<Result<std::vector<VaultRecord>>> fetch_vault_records(
    ApiClient& client, const SessionData& session, const DeviceKey& device_key,
    std::optional<std::string_view> record_type_filter);

}  // namespace quelvar
