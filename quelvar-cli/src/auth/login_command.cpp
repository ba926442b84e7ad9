#include "auth/login_command.h"

namespace quelvar {

asio::awaitable<Result<int>> handle_login(const LoginCommand&, SecretBuffer, DeviceKey) {
  co_return CliError::usage("não implementado");
}

}  // namespace quelvar
