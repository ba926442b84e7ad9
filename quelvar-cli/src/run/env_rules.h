#pragma once
// How `run` turns records into environment variables for its child. A login record
// gives {PREFIX}{TITLE}_USERNAME, _PASSWORD and _URL (non-empty ones only); any other
// record gives one variable per KEY=VALUE line of its notes. Every name is checked,
// upper-cased and refused when it could take over the child or its loader (PATH,
// LD_PRELOAD, DYLD_*, ...), and no value may hold a NUL byte.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "foundation/secret_buffer.h"
#include "vault/vault_record.h"

namespace quelvar {

/// Variable name (upper-cased) to value, kept sorted by name. Values are secrets and
/// wipe themselves when the map is released.
using InjectionMap = std::map<std::string, foundation::SecretString>;

/// One KEY=VALUE line accepted from a record's notes (views into the notes).
struct NotesVariable {
  std::string_view key;
  std::string_view value;
  std::size_t line;  // counted from 1
};

/// A name segment: only A-Z, 0-9 and "_", never empty ("ITEM" when nothing is left),
/// never starting or ending with "_", never holding "__".
std::string sanitize_env_segment(std::string_view text);

/// True when the (trimmed, upper-cased) name must never be injected.
bool is_protected_env_name(std::string_view name);

/// Checks name and value and inserts them; a later value for the same name wins.
Result<void> add_env_var(InjectionMap& map, std::string_view name, std::string_view value);

/// The accepted KEY=VALUE lines of notes (or of an env file), in order. Comment lines ("#"), lines
/// without "=" and keys with characters other than letters, digits and "_" are
/// skipped; one pair of matching quotes or apostrophes around a value is removed.
std::vector<NotesVariable> parse_notes_variables(std::string_view notes);

/// The injection map for the selected records, in selection order (a record may
/// appear more than once). The first refused name or value ends it.
Result<InjectionMap> build_child_environment(std::string_view prefix, const std::vector<const VaultRecord*>& records);

}  // namespace quelvar
