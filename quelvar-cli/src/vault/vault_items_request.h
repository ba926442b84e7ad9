#pragma once
// The one request of the vault: an authenticated GET of the items, read straight
// from the raw answer body into VaultItemDto values.

#include <string_view>

#include <asio/awaitable.hpp>

#include "api/api_client.h"
#include "core/result.h"
#include "state/device_key.h"
#include "vault/vault_item.h"

namespace quelvar {

/// Transport and service refusals come back as the transport reports them; a body
/// that is JSON of the wrong shape is an Api error with the reader's text.
asio::awaitable<Result<VaultItems>> fetch_vault_items(ApiClient& client, std::string_view path,
                                                    std::string_view access_token, const DeviceKey& device_key);

}  // namespace quelvar
