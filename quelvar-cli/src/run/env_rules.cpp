#include "run/env_rules.h"

#include <array>

#include "foundation/white_space.h"
#include "core/text.h"


namespace quelvar {
namespace {

// Names a child's shell, dynamic loader or language runtime acts on before the
// program itself runs; an injected secret must never replace them.
constexpr std::array<std::string_view, 14> kProtectedNames = {
    "IFS",       "ENV",        "PATH",         "CDPATH",      "LD_AUDIT",     "LD_DEBUG",       "BASH_ENV",
    "SHELLOPTS", "RUSTFLAGS",  "LD_PRELOAD",   "PYTHONPATH",  "NODE_OPTIONS", "PROMPT_COMMAND", "LD_LIBRARY_PATH"};
constexpr std::string_view kProtectedPrefix = "DYLD_";

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_valid_env_name(std::string_view name) {
  if (name.empty() || !(is_upper(name[0]) || name[0] == '_')) return false;
  for (const char c : name)
    if (!(is_upper(c) || is_digit(c) || c == '_')) return false;
  return true;
}

bool is_notes_key(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key)
    if (!(is_upper(c) || is_lower(c) || is_digit(c) || c == '_')) return false;
  return true;
}

std::string_view without_surrounding_quotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

bool is_login(std::string_view record_type) {
  // As the service sent it: surrounding blanks make it some other type.
  return equals_ignoring_ascii_case(record_type, "login");
}

Result<void> add_login_variables(InjectionMap& map, const std::string& name_start, const VaultRecord& record) {
  const std::pair<const char*, const std::string_view*> fields[] = {
      {"_USERNAME", &record.username}, {"_PASSWORD", &record.password}, {"_URL", &record.url}};
  for (const auto& [suffix, value] : fields) {
    if (value->empty()) continue;
    auto added = add_env_var(map, name_start + suffix, *value);
    if (!added) return added;
  }
  return {};
}

}  // namespace

std::string sanitize_env_segment(std::string_view text) {
  std::string segment;
  segment.reserve(text.size());
  bool after_separator = true;  // leading separators vanish
  for (const char c : foundation::trim_white_space(text)) {
    if (is_lower(c) || is_upper(c) || is_digit(c)) {
      segment += ascii_upper(c);
      after_separator = false;
    } else {
      // Bytes of a non-ASCII character all land here too: one "_" for the run.
      if (!after_separator) segment += '_';
      after_separator = true;
    }
  }
  while (!segment.empty() && segment.back() == '_') segment.pop_back();
  return segment.empty() ? "ITEM" : segment;
}

bool is_protected_env_name(std::string_view name) {
  if (name.starts_with(kProtectedPrefix)) return true;
  for (const std::string_view protected_name : kProtectedNames)
    if (name == protected_name) return true;
  return false;
}

Result<void> add_env_var(InjectionMap& map, std::string_view name, std::string_view value) {
  // A NUL would silently cut the value short in the child's environment block.
  if (value.find('\0') != std::string_view::npos)
    return CliError::security("Valor de variável '" + clip_outside_text(name) + "' contém byte NUL proibido");
  std::string key = ascii_upper(foundation::trim_white_space(name));
  if (!is_valid_env_name(key))
    return CliError::security("Nome de variável de ambiente inválido: '" + clip_outside_text(name) + "'");
  if (is_protected_env_name(key))
    return CliError::security("Sobrescrita da variável protegida '" + clip_outside_text(key) + "' foi bloqueada por segurança");
  map.insert_or_assign(std::move(key), foundation::SecretString(value));
  return {};
}

std::vector<NotesVariable> parse_notes_variables(std::string_view notes) {
  std::vector<NotesVariable> variables;
  std::size_t start = 0;
  std::size_t line_number = 0;
  while (start <= notes.size()) {
    ++line_number;
    const std::size_t line_feed = notes.find('\n', start);
    const std::size_t end = line_feed == std::string_view::npos ? notes.size() : line_feed;
    std::string_view line = notes.substr(start, end - start);
    start = end + 1;
    if (line_feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    line = foundation::trim_white_space(line);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = foundation::trim_white_space(line.substr(0, equals));
    if (!is_notes_key(key)) continue;
    variables.push_back({key, without_surrounding_quotes(foundation::trim_white_space(line.substr(equals + 1))), line_number});
  }
  return variables;
}

Result<InjectionMap> build_child_environment(std::string_view prefix, const std::vector<const VaultRecord*>& records) {
  const std::string prefix_text = foundation::trim_white_space(prefix).empty() ? std::string() : sanitize_env_segment(prefix) + "_";
  InjectionMap map;
  for (const VaultRecord* record : records) {
    if (is_login(record->record_type)) {
      auto added = add_login_variables(map, prefix_text + sanitize_env_segment(record->title), *record);
      if (!added) return std::move(added).error();
      continue;
    }
    for (const NotesVariable& variable : parse_notes_variables(record->notes)) {
      auto added = add_env_var(map, prefix_text + std::string(variable.key), variable.value);
      if (!added) return std::move(added).error();
    }
  }
  return map;
}

}  // namespace quelvar
