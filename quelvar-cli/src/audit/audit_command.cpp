#include "audit/audit_command.h"

namespace quelvar {

asio::awaitable<Result<int>> handle_audit(const AuditCommand&, LoadedSession&) {
  co_return CliError::usage("não implementado");
}

}  // namespace quelvar
