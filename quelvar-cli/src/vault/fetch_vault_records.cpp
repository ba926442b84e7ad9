#include "vault/fetch_vault_records.h"

namespace quelvar {

asio::awaitable<Result<std::vector<VaultRecord>>> fetch_vault_records(ApiClient&, const SessionData&, const DeviceKey&,
                                                                      std::optional<std::string_view>) {
  co_return CliError::api("não implementado");
}

}  // namespace quelvar
