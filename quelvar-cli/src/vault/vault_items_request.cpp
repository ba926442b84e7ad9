#include "vault/vault_items_request.h"

namespace quelvar {

asio::awaitable<Result<std::vector<VaultItemDto>>> fetch_vault_items(ApiClient& client, std::string_view path,
                                                                     std::string_view access_token,
                                                                     const DeviceKey& device_key) {
  auto answer = co_await client.send_authenticated("GET", path, access_token, device_key);
  if (!answer) co_return std::move(answer).error();
  co_return decode_vault_items(answer->dump());
}

}  // namespace quelvar
