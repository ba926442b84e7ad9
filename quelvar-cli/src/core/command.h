/*
 * Carries the chosen command and its settings as one Command value, which holds exactly one of the
 * records at a time. The records are plain data and check nothing themselves, so limits and
 * combinations have to be enforced by the code around them. An empty optional means the option was
 * not given, which differs from an empty string.
 */
#pragma once
// The parsed command line: one record per command, every default already filled in.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quelvar {

inline constexpr const char* kDefaultApiUrl = "https://api.quelvar.com";
inline constexpr const char* kDefaultSessionKeyEnv = "QUELVAR_SESSION_KEY";

// Carries no data; the type alone selects the command. As the variant's first alternative it is
// also what a default-constructed Command holds.
struct HelpCommand {};
struct VersionCommand {};

struct DeviceInitCommand {
  std::filesystem::path device_key_file;
};

struct LoginCommand {
  std::string api_url;
  std::string email;
  std::optional<std::string> password_env;
  bool password_stdin = false;
  std::optional<std::string> mfa_code;
  std::optional<std::string> mfa_code_env;
  std::filesystem::path device_key_file;
  std::filesystem::path session_file;
  std::string session_key_env;
};

struct StatusCommand {
  std::filesystem::path session_file;
  std::string session_key_env;
};

// Unlike the other records with a session file, this one has no session_key_env.
struct LockCommand {
  std::filesystem::path session_file;
};

struct ListCommand {
  std::optional<std::string> record_type;
  bool json = false;
  std::filesystem::path session_file;
  std::string session_key_env;
};

struct GetCommand {
  std::string query;
  std::string field = "password";
  std::filesystem::path session_file;
  std::string session_key_env;
};

struct RunCommand {
  std::vector<std::string> records;
  std::vector<std::string> env_files;
  std::string prefix;
  std::filesystem::path session_file;
  std::string session_key_env;
  std::string program;
  // Kept as separate strings, so an argument containing spaces keeps its boundaries without
  // quoting.
  std::vector<std::string> program_args;
};

struct ShareCreateCommand {
  // The type permits text and record to be both set or both empty, so neither can be inferred from
  // the other.
  std::optional<std::string> text;
  std::optional<std::string> record;
  // The type ends at 32767; a wider parsed number needs a range check before it is stored here.
  std::int16_t max_views = 1;
  std::int64_t ttl_minutes = 60;
  bool device_lock = false;
  std::optional<std::string> web_url;
  std::filesystem::path session_file;
  std::string session_key_env;
};

struct InjectCommand {
  std::optional<std::string> in;
  std::optional<std::string> out;
  bool force = false;
  std::filesystem::path session_file;
  std::string session_key_env;
};

struct AuditCommand {
  // The one flag in these records that starts out true, so it takes an explicit option to turn it
  // off.
  bool hibp = true;
  bool save_summary = false;
  bool json = false;
  bool fail_on_compromised = false;
  std::filesystem::path session_file;
  std::string session_key_env;
};

using Command = std::variant<HelpCommand, VersionCommand, DeviceInitCommand, LoginCommand, StatusCommand, LockCommand,
                             ListCommand, GetCommand, RunCommand, ShareCreateCommand, AuditCommand, InjectCommand>;

}  // namespace quelvar
