#pragma once
// The fields of a record that can be asked for by name, read as `get` reads them:
// the name trimmed and case-folded, and one message for a name that is none of them.

#include <string>
#include <string_view>

#include "core/cli_error.h"
#include "vault/vault_record.h"

namespace quelvar {

/// The name as typed, trimmed at both ends with A to Z turned into a to z.
std::string field_name(std::string_view typed);

/// The text field called name ("password", "username", "url", "notes"), or nullptr.
const std::string_view* text_field(const VaultRecord& record, std::string_view name);

/// The Usage error for a field name that is none of the known ones.
CliError invalid_field(std::string_view name);

}  // namespace quelvar
