#include "vault/select_record.h"

namespace quelvar {

Result<const VaultRecord*> select_record(const std::vector<VaultRecord>&, std::string_view) {
  return CliError::api("não implementado");
}

}  // namespace quelvar
