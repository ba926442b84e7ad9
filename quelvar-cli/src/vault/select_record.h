#pragma once
// select_record: picks one record by identifier or by unique title.

#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "vault/vault_record.h"

namespace quelvar {

Result<const VaultRecord*> select_record(std::span<const VaultRecord> records, std::string_view query);

}  // namespace quelvar
