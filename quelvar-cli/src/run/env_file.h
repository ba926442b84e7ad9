#pragma once
// Env files for `run --env-file`: KEY=VALUE lines under the rules of a record's notes
// lines, where a VALUE may be a secret reference (qv://<record>/<field>) in place of
// the secret itself, so that the file can be kept in a repository. A file is read as
// the session file is read: a link followed, a regular file only, at most 1 MiB.
// A message about a file names the file and the line, never what the line holds.

#include <filesystem>
#include <span>

#include "core/result.h"
#include "run/env_rules.h"
#include "vault/vault_record.h"

namespace quelvar {

/// The most an env file may hold.
inline constexpr std::size_t kEnvFileSizeLimit = 1024 * 1024;

/// Adds the variables of an env file's text to map, in line order, each reference
/// replaced by the value it names among records. file names the file in messages.
Result<void> add_env_text_variables(InjectionMap& map, std::string_view text, const std::filesystem::path& file,
                                    std::span<const VaultRecord> records);

/// Reads the env file at path and adds its variables as add_env_text_variables does.
Result<void> add_env_file_variables(InjectionMap& map, const std::filesystem::path& path,
                                    std::span<const VaultRecord> records);

}  // namespace quelvar
