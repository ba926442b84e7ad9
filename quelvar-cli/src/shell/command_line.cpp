#include "shell/command_line.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

#include "core/text.h"
#include "core/white_space.h"

namespace quelvar {
namespace {

struct Defaults {
  std::filesystem::path session_file;
  std::filesystem::path device_key_file;
};

// A variable counts only when it is set, valid UTF-8 and not blank once trimmed.
std::optional<std::string> usable_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value) || trim_white_space(value).empty()) return std::nullopt;
  return std::string(value);
}

// An optional sign, then one or more ASCII digits, within the range of Integer.
template <class Integer>
std::optional<Integer> parse_integer(std::string_view text) {
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  const std::string_view digits = !plus && !text.empty() && text.front() == '-' ? text.substr(1) : text;
  if (digits.empty()) return std::nullopt;
  for (const char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  Integer value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Walks the arguments of one command. Each command's loop asks it, argument by
// argument, whether the current one is a given option, and takes values with it.
class Scanner {
 public:
  Scanner(const std::vector<std::string>& arguments, std::size_t start) : arguments_(arguments), index_(start) {}

  bool done() const { return index_ >= arguments_.size(); }
  const std::string& current() const { return arguments_[index_]; }
  void advance() { ++index_; }
  std::size_t index() const { return index_; }

  /// True when the current argument is option; moves past it.
  bool flag(std::string_view option) {
    if (current() != option) return false;
    ++index_;
    return true;
  }

  /// When the current argument is option, stores the next argument in target (or
  /// sets missing_value when there is none) and moves past both.
  template <class Target>
  bool value(std::string_view option, Target& target) {
    if (current() != option) return false;
    if (index_ + 1 >= arguments_.size()) {
      missing_value_ = std::string(option);
      ++index_;
      return true;
    }
    target = arguments_[index_ + 1];
    index_ += 2;
    return true;
  }

  const std::optional<std::string>& missing_value() const { return missing_value_; }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t index_;
  std::optional<std::string> missing_value_;
};

CliError missing_value_error(const std::string& option) { return CliError::usage("Flag '" + option + "' exige um valor"); }
CliError unknown(std::string_view message, const std::string& argument) {
  return CliError::usage(std::string(message) + argument);
}

// Shared option pair of the session commands.
template <class Session>
bool session_options(Scanner& scan, Session& command) {
  std::string file;
  if (scan.value("--session-file", file)) {
    if (!scan.missing_value()) command.session_file = file;
    return true;
  }
  return scan.value("--session-key-env", command.session_key_env);
}

template <class Session>
Session with_session_defaults(const Defaults& defaults) {
  Session command;
  command.session_file = defaults.session_file;
  command.session_key_env = kDefaultSessionKeyEnv;
  return command;
}

Result<Command> parse_device_init(Scanner& scan, const Defaults& defaults) {
  DeviceInitCommand command{defaults.device_key_file};
  while (!scan.done()) {
    std::string path;
    if (scan.value("--device-key-file", path)) {
      if (scan.missing_value()) return missing_value_error(*scan.missing_value());
      command.device_key_file = path;
      continue;
    }
    return unknown("Flag desconhecida em device init: ", scan.current());
  }
  return Command{std::move(command)};
}

Result<Command> parse_login(Scanner& scan, const Defaults& defaults) {
  LoginCommand command;
  command.api_url = kDefaultApiUrl;
  command.device_key_file = defaults.device_key_file;
  command.session_file = defaults.session_file;
  command.session_key_env = kDefaultSessionKeyEnv;
  std::optional<std::string> email;
  while (!scan.done()) {
    std::string path;
    const bool known = scan.value("--email", email) || scan.value("--api-url", command.api_url) ||
                       scan.value("--password-env", command.password_env) ||
                       scan.value("--mfa-code", command.mfa_code) || scan.value("--totp-code", command.mfa_code) ||
                       scan.value("--mfa-code-env", command.mfa_code_env) ||
                       scan.value("--totp-env", command.mfa_code_env) || session_options(scan, command);
    if (known) {
      if (scan.missing_value()) return missing_value_error(*scan.missing_value());
      continue;
    }
    if (scan.value("--device-key-file", path)) {
      if (scan.missing_value()) return missing_value_error(*scan.missing_value());
      command.device_key_file = path;
      continue;
    }
    if (scan.flag("--password-stdin")) {
      command.password_stdin = true;
      continue;
    }
    return unknown("Flag desconhecida em login: ", scan.current());
  }
  if (!email) return CliError::usage("login exige --email <E-MAIL>");
  if (!command.password_env && !command.password_stdin)
    return CliError::usage("Informe a senha mestra via --password-env VAR ou --password-stdin");
  command.email = std::move(*email);
  return Command{std::move(command)};
}

// status, lock, list and audit: options only, each command with its own message.
template <class Session, class Extra>
Result<Command> parse_options_only(Scanner& scan, Session command, std::string_view unknown_message, Extra extra) {
  while (!scan.done()) {
    if (extra(scan, command)) {
      if (scan.missing_value()) return missing_value_error(*scan.missing_value());
      continue;
    }
    return unknown(unknown_message, scan.current());
  }
  return Command{std::move(command)};
}

Result<Command> parse_get(Scanner& scan, const Defaults& defaults) {
  auto command = with_session_defaults<GetCommand>(defaults);
  std::optional<std::string> query;
  while (!scan.done()) {
    if (scan.value("--field", command.field) || session_options(scan, command)) {
      if (scan.missing_value()) return missing_value_error(*scan.missing_value());
      continue;
    }
    const std::string& argument = scan.current();
    if (query || (!argument.empty() && argument.front() == '-'))
      return unknown("Argumento inválido em get: ", argument);
    query = argument;
    scan.advance();
  }
  if (!query) return CliError::usage("get exige <TÍTULO_OU_ID>");
  command.query = std::move(*query);
  return Command{std::move(command)};
}

Result<Command> parse_run(Scanner& scan, const std::vector<std::string>& arguments, const Defaults& defaults) {
  auto command = with_session_defaults<RunCommand>(defaults);
  while (!scan.done()) {
    if (scan.current() == "--") {
      const std::size_t program = scan.index() + 1;
      if (program >= arguments.size()) return CliError::usage("Informe o comando a executar após '--'");
      command.program = arguments[program];
      command.program_args.assign(arguments.begin() + static_cast<std::ptrdiff_t>(program) + 1, arguments.end());
      return Command{std::move(command)};
    }
    std::string record;
    if (scan.value("--record", record)) {
      if (scan.missing_value()) return missing_value_error(*scan.missing_value());
      command.records.push_back(std::move(record));
      continue;
    }
    if (scan.value("--prefix", command.prefix) || session_options(scan, command)) {
      if (scan.missing_value()) return missing_value_error(*scan.missing_value());
      continue;
    }
    return unknown("Flag desconhecida em run: ", scan.current());
  }
  return CliError::usage("Uso esperado: quelvar run [opções] -- <COMANDO> [ARGS...]");
}

Result<Command> parse_share_create(Scanner& scan, const Defaults& defaults) {
  auto command = with_session_defaults<ShareCreateCommand>(defaults);
  while (!scan.done()) {
    std::string number;
    if (scan.value("--max-views", number)) {
      if (scan.missing_value()) return missing_value_error(*scan.missing_value());
      const auto views = parse_integer<std::int16_t>(number);
      if (!views) return CliError::usage("--max-views deve ser inteiro");
      command.max_views = *views;
      continue;
    }
    if (scan.value("--ttl", number)) {
      if (scan.missing_value()) return missing_value_error(*scan.missing_value());
      const auto ttl = parse_integer<std::int64_t>(number);
      if (!ttl) return CliError::usage("--ttl deve ser inteiro em minutos");
      command.ttl_minutes = *ttl;
      continue;
    }
    if (scan.value("--text", command.text) || scan.value("--record", command.record) ||
        scan.value("--web-url", command.web_url) || session_options(scan, command)) {
      if (scan.missing_value()) return missing_value_error(*scan.missing_value());
      continue;
    }
    if (scan.flag("--device-lock")) {
      command.device_lock = true;
      continue;
    }
    return unknown("Flag desconhecida em share create: ", scan.current());
  }
  if (command.text.has_value() == command.record.has_value())
    return CliError::usage("Informe exatamente uma origem em share create: --text ou --record");
  return Command{std::move(command)};
}

}  // namespace

std::filesystem::path default_config_dir() {
  if (auto xdg = usable_variable("XDG_CONFIG_HOME")) return std::filesystem::path(*xdg) / "quelvar";
  if (auto home = usable_variable("HOME")) return std::filesystem::path(*home) / ".config" / "quelvar";
  return ".quelvar";
}

Result<Command> parse_command_line(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return Command{HelpCommand{}};
  const std::string& name = arguments[0];
  if (name == "-h" || name == "--help" || name == "help") return Command{HelpCommand{}};
  if (name == "-V" || name == "--version") return Command{VersionCommand{}};

  const std::filesystem::path config_dir = default_config_dir();
  const Defaults defaults{config_dir / "session.qvcs1", config_dir / "device.key"};

  if (name == "device") {
    if (arguments.size() < 2 || arguments[1] != "init")
      return CliError::usage("Uso esperado: quelvar device init [--device-key-file PATH]");
    Scanner scan(arguments, 2);
    return parse_device_init(scan, defaults);
  }
  if (name == "share") {
    if (arguments.size() < 2 || arguments[1] != "create") return CliError::usage("Uso esperado: quelvar share create ...");
    Scanner scan(arguments, 2);
    return parse_share_create(scan, defaults);
  }

  Scanner scan(arguments, 1);
  if (name == "login") return parse_login(scan, defaults);
  if (name == "status")
    return parse_options_only(scan, with_session_defaults<StatusCommand>(defaults), "Flag desconhecida em status: ",
                              [](Scanner& s, StatusCommand& c) { return session_options(s, c); });
  if (name == "lock") {
    LockCommand lock{defaults.session_file};
    return parse_options_only(scan, std::move(lock), "Flag desconhecida em lock: ", [](Scanner& s, LockCommand& c) {
      std::string file;
      if (!s.value("--session-file", file)) return false;
      if (!s.missing_value()) c.session_file = file;
      return true;
    });
  }
  if (name == "list")
    return parse_options_only(scan, with_session_defaults<ListCommand>(defaults), "Flag desconhecida em list: ",
                              [](Scanner& s, ListCommand& c) {
                                if (s.flag("--json")) return c.json = true;
                                return s.value("--type", c.record_type) || session_options(s, c);
                              });
  if (name == "get") return parse_get(scan, defaults);
  if (name == "run") return parse_run(scan, arguments, defaults);
  if (name == "audit")
    return parse_options_only(scan, with_session_defaults<AuditCommand>(defaults), "Flag desconhecida em audit: ",
                              [](Scanner& s, AuditCommand& c) {
                                if (s.flag("--no-hibp")) return !(c.hibp = false);
                                if (s.flag("--save-summary")) return c.save_summary = true;
                                if (s.flag("--json")) return c.json = true;
                                if (s.flag("--fail-on-compromised")) return c.fail_on_compromised = true;
                                return session_options(s, c);
                              });
  return CliError::usage("Comando desconhecido: '" + name + "'. Use --help.");
}

}  // namespace quelvar
