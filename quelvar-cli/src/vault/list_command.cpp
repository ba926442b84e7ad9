#include "vault/list_command.h"

namespace quelvar {

asio::awaitable<Result<int>> handle_list(const ListCommand&, LoadedSession&) {
  co_return CliError::usage("não implementado");
}

}  // namespace quelvar
