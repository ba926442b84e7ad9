#include "api/status_command.h"

namespace quelvar {

asio::awaitable<Result<int>> handle_status(const StatusCommand&, LoadedSession&) {
  co_return CliError::usage("não implementado");
}

}  // namespace quelvar
