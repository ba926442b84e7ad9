#include "vault/get_command.h"

namespace quelvar {

asio::awaitable<Result<int>> handle_get(const GetCommand&, LoadedSession&) {
  co_return CliError::usage("não implementado");
}

}  // namespace quelvar
