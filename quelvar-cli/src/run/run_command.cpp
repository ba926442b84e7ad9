#include "run/run_command.h"

namespace quelvar {

asio::awaitable<Result<int>> handle_run(const RunCommand&, LoadedSession&) {
  co_return CliError::usage("não implementado");
}

}  // namespace quelvar
