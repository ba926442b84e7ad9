#pragma once
// Secret references: texts of the form qv://<record>/<field> that name one field of one
// record, so that a file can say which secret goes where without holding it. The
// record is chosen as `get` chooses it (identifier, else unique title); percent
// escapes (%2F, %25, %20...) let a title hold "/", "%" or any byte. The field is read
// as `get` reads its name and must be one of its four text fields.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "vault/vault_record.h"

namespace quelvar {

/// What every reference begins with.
inline constexpr std::string_view kReferenceScheme = "qv://";

struct SecretReference {
  std::string record;  // the query, escapes decoded
  std::string field;   // as written, judged only once the record is found
  bool operator==(const SecretReference&) const = default;
};

/// Whether text is meant as a reference (begins with the scheme), well formed or not.
bool is_reference_text(std::string_view text);

/// The reference text names, or nothing when it is malformed: no "/" and field after
/// the record, an empty record, a "%" not followed by two hexadecimal digits, or
/// anything after the field's one word (white space around it aside).
std::optional<SecretReference> parse_secret_reference(std::string_view text);

/// The value reference names among records, with `get`'s messages for a record not
/// found, several records with its title and a field that is not a text field.
Result<std::string_view> resolve_reference(std::span<const VaultRecord> records, const SecretReference& reference);

}  // namespace quelvar
