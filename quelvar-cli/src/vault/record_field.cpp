/*
 * Normalises a typed field name, then looks up its text in a record; the lookup is case-sensitive
 * and expects field_name's result.
 */
#include "vault/record_field.h"

#include "foundation/white_space.h"
#include "core/text.h"

namespace quelvar {

std::string field_name(std::string_view typed) { return ascii_lower(foundation::trim_white_space(typed)); }

const std::string_view* text_field(const VaultRecord& record, std::string_view name) {
  if (name == "password") return &record.password;
  if (name == "username") return &record.username;
  if (name == "url") return &record.url;
  if (name == "notes") return &record.notes;
  // Also reached for "json", which has no text of its own here.
  return nullptr;
}

CliError invalid_field(std::string_view name) {
  return CliError::usage("Campo inválido '" + std::string(name) + "'; use password|username|url|notes|json");
}

}  // namespace quelvar
