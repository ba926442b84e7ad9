#include "run/env_file.h"

#include "core/output.h"
#include "run/secret_reference.h"
#include "state/secret_file.h"

namespace quelvar {
namespace {

std::string quoted(const std::filesystem::path& file) { return "'" + path_display(file) + "'"; }

CliError malformed_reference(const std::filesystem::path& file, std::size_t line) {
  return CliError::usage("Referência de segredo malformada em " + quoted(file) + ", linha " + std::to_string(line) +
                         "; use qv://<registro>/<campo>");
}

}  // namespace

Result<void> add_env_text_variables(InjectionMap& map, std::string_view text, const std::filesystem::path& file,
                                    std::span<const VaultRecord> records) {
  for (const NotesVariable& variable : parse_notes_variables(text)) {
    std::string_view value = variable.value;
    if (is_reference_text(value)) {
      const auto reference = parse_secret_reference(value);
      if (!reference) return malformed_reference(file, variable.line);
      auto resolved = resolve_reference(records, *reference);
      if (!resolved) return std::move(resolved).error();
      value = *resolved;
    }
    if (auto added = add_env_var(map, variable.key, value); !added) return added;
  }
  return {};
}

Result<void> add_env_file_variables(InjectionMap& map, const std::filesystem::path& path,
                                    std::span<const VaultRecord> records) {
  auto text = read_named_file(path, kEnvFileSizeLimit, "Arquivo de ambiente", "1 MiB");
  if (!text) return std::move(text).error();
  return add_env_text_variables(map, text->as_text(), path, records);
}

}  // namespace quelvar
