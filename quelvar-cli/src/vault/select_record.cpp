#include "vault/select_record.h"

#include "foundation/white_space.h"
#include "core/text.h"


namespace quelvar {

Result<const VaultRecord*> select_record(std::span<const VaultRecord> records, std::string_view query) {
  // Only the query is trimmed: a title that itself ends in a blank never matches.
  const std::string_view wanted = foundation::trim_white_space(query);

  // Identifiers first, so an identifier always wins over a title that looks the same.
  for (const VaultRecord& record : records)
    if (equals_ignoring_ascii_case(record.id, wanted)) return &record;

  const VaultRecord* found = nullptr;
  for (const VaultRecord& record : records) {
    if (!equals_ignoring_ascii_case(record.title, wanted)) continue;
    if (found) return CliError::usage("Múltiplos registros com título '" + std::string(wanted) + "'; informe o UUID exato");
    found = &record;
  }
  if (!found) return CliError::api("Registro '" + std::string(wanted) + "' não encontrado no cofre");
  return found;
}

}  // namespace quelvar
