#include "share/share_command.h"

namespace quelvar {

asio::awaitable<Result<int>> handle_share_create(const ShareCreateCommand&, LoadedSession&) {
  co_return CliError::usage("não implementado");
}

}  // namespace quelvar
