/*
 * Turns the argument list, which starts at the command word and not at the program's name, into
 * one Command or a usage error. parse_command_line answers help and version itself, works out the
 * default paths and looks for the command whose words match. parse_command then starts from
 * initial_command, and scan_options overwrites its fields through the command's option table, with
 * store converting each value. Login, get, run and share create add checks or arguments of their
 * own.
 */
#include "shell/command_line.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <type_traits>

#include "foundation/white_space.h"
#include "core/text.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "shell/command_options.h"

namespace quelvar {
namespace {

// Paths used when no option replaces them; both lie in the configuration directory.
struct Defaults {
  std::filesystem::path session_file;
  std::filesystem::path device_key_file;
};

// A variable counts only when it is set, valid UTF-8 and not blank once trimmed.
std::optional<std::string> usable_variable(const char* name) {
  const auto value = platform::environment_variable(name);
  if (!value || foundation::trim_white_space(value->view()).empty()) return std::nullopt;
  // Trimming serves only the test above: the value is returned with any blanks around it.
  return std::string(value->view());
}

// An optional sign, then one or more ASCII digits, within the range of Integer.
template <class Integer>
std::optional<Integer> parse_integer(std::string_view text) {
  // from_chars accepts a leading minus but no plus, so the plus is taken off first. After a plus,
  // a minus is no longer seen as a sign: "+-5" fails the digit check below.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  const std::string_view digits = !plus && !text.empty() && text.front() == '-' ? text.substr(1) : text;
  if (digits.empty()) return std::nullopt;
  for (const char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  Integer value{};
  // Reads text, not digits, so that the minus counts. A value out of range is an error here:
  // "40000" is refused for a 16-bit field, while "-32768" fits.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Which options of a table were given, by row.
using GivenOptions = std::vector<bool>;

// Stores value (or, for a flag, the flag's value) in the field of row.
template <class C>
Result<void> store(const OptionRow<C>& row, C& command, const std::string& value) {
  // The kind of field held by the row decides how the text is stored. A list field grows with each
  // use of its option; the other kinds keep the last value.
  return std::visit(
      [&](const auto& field) -> Result<void> {
        using Field = std::decay_t<decltype(field)>;
        // A flag ignores value, which is why scan_options can pass an empty one.
        if constexpr (std::is_same_v<Field, FlagField<C>>) {
          command.*field.member = field.value_when_given;
        } else if constexpr (std::is_same_v<Field, IntegerField<C, std::int16_t>> ||
                             std::is_same_v<Field, IntegerField<C, std::int64_t>>) {
          using Integer = std::remove_reference_t<decltype(command.*field.member)>;
          const auto number = parse_integer<Integer>(value);
          // Text that is no number and a number out of range give the same message, the one set in
          // the row.
          if (!number) return CliError::usage(std::string(field.not_an_integer));
          command.*field.member = *number;
        } else if constexpr (std::is_same_v<Field, std::vector<std::string> C::*>) {
          (command.*field).push_back(value);
        } else {
          command.*field = value;
        }
        return {};
      },
      row.field);
}

// Walks the options of one command from index on, filling command by its table, until
// the arguments end or one is not an option of the table (index then names it). A
// value-taking option takes the next argument, whatever it looks like.
template <class C>
Result<void> scan_options(const std::vector<std::string>& arguments, std::size_t& index, C& command,
                          GivenOptions& given) {
  const std::span<const OptionRow<C>> table = option_table<C>();
  // `get` calls this several times with the same given, and resizing to the same size keeps the
  // marks already made.
  given.resize(table.size());
  while (index < arguments.size()) {
    const std::string& argument = arguments[index];
    const auto row = std::find_if(table.begin(), table.end(), [&](const OptionRow<C>& r) {
      return argument == r.name || (!r.alias.empty() && argument == r.alias);
    });
    if (row == table.end()) return {};
    // The mark belongs to the row, so an option given by its alias also counts under its name.
    given[static_cast<std::size_t>(row - table.begin())] = true;
    if (row->arity == OptionArity::Flag) {
      if (auto stored = store(*row, command, {}); !stored) return std::move(stored).error();
      ++index;
      continue;
    }
    // Only the end of the arguments counts as a missing value; an empty argument is taken as one.
    if (index + 1 >= arguments.size()) return CliError::usage("Flag '" + argument + "' exige um valor");
    if (auto stored = store(*row, command, arguments[index + 1]); !stored) return std::move(stored).error();
    index += 2;
  }
  return {};
}

// True when the option called name was given.
template <class C>
bool was_given(const GivenOptions& given, std::string_view name) {
  // given is indexed by table row, so scan_options must have sized it for the same command before
  // this is called.
  const std::span<const OptionRow<C>> table = option_table<C>();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].name == name) return given[i];
  return false;
}

// A command made only of options: anything else is refused with unknown_message.
template <class C>
Result<Command> parse_options_only(const std::vector<std::string>& arguments, std::size_t index, C command,
                                   std::string_view unknown_message, GivenOptions* given_out = nullptr) {
  GivenOptions given;
  if (auto scanned = scan_options(arguments, index, command, given); !scanned) return std::move(scanned).error();
  // Scanning stopped at an argument that is not in the table, and index names it for the message.
  if (index < arguments.size()) return CliError::usage(std::string(unknown_message) + arguments[index]);
  // Handed over only on success; after an error the caller's marks stay as they were.
  if (given_out) *given_out = std::move(given);
  return Command{std::move(command)};
}

// Works only for a command that has both of these members; commands that start out differently
// specialise initial_command below.
template <class C>
C with_session_defaults(const Defaults& defaults) {
  C command;
  command.session_file = defaults.session_file;
  command.session_key_env = kDefaultSessionKeyEnv;
  return command;
}

// The command as it stands before its options are read.
template <class C>
C initial_command(const Defaults& defaults) {
  return with_session_defaults<C>(defaults);
}
template <>
DeviceInitCommand initial_command(const Defaults& defaults) {
  return DeviceInitCommand{defaults.device_key_file};
}
template <>
LockCommand initial_command(const Defaults& defaults) {
  return LockCommand{defaults.session_file};
}
template <>
LoginCommand initial_command(const Defaults& defaults) {
  // These are only starting values: the options are read afterwards and replace them.
  LoginCommand command = with_session_defaults<LoginCommand>(defaults);
  command.api_url = kDefaultApiUrl;
  command.device_key_file = defaults.device_key_file;
  return command;
}

// How many arguments the command's words take ("share create": two).
template <class C>
constexpr std::size_t word_count() {
  // Counts spaces, so the words must be separated by exactly one; a second space would count as a
  // further word.
  return static_cast<std::size_t>(std::count(command_words<C>.begin(), command_words<C>.end(), ' ')) + 1;
}

// Whether the arguments start with the command's words.
template <class C>
bool names_command(const std::vector<std::string>& arguments) {
  std::string_view words = command_words<C>;
  for (std::size_t i = 0; i < word_count<C>(); ++i) {
    const std::string_view word = words.substr(0, words.find(' '));
    // The bound is checked first, so "share" alone does not match "share create" and reads nothing
    // past the end.
    if (i >= arguments.size() || arguments[i] != word) return false;
    // Drops the word and the space after it. The last word has no such space, and the minimum
    // keeps remove_prefix within the text.
    words.remove_prefix(std::min(words.size(), word.size() + 1));
  }
  return true;
}

// Ends in a colon and a space because the callers append the offending argument.
template <class C>
std::string unknown_option_message() {
  return "Flag desconhecida em " + std::string(command_words<C>) + ": ";
}

// Most commands are made only of options; the others read their own way below.
template <class C>
Result<Command> parse_command(const std::vector<std::string>& arguments, const Defaults& defaults) {
  // Scanning starts just past the command's words, at index 2 for "share create".
  return parse_options_only(arguments, word_count<C>(), initial_command<C>(defaults), unknown_option_message<C>());
}

template <>
Result<Command> parse_command<LoginCommand>(const std::vector<std::string>& arguments, const Defaults& defaults) {
  GivenOptions given;
  auto parsed = parse_options_only(arguments, word_count<LoginCommand>(), initial_command<LoginCommand>(defaults),
                                   unknown_option_message<LoginCommand>(), &given);
  if (!parsed) return parsed;
  // Cannot fail: a successful parse_options_only holds the type of command it was given.
  const auto& login = std::get<LoginCommand>(*parsed);
  // Asks whether the option was given, not whether its text is empty, so an empty e-mail passes
  // this check.
  if (!was_given<LoginCommand>(given, "--email")) return CliError::usage("login exige --email <E-MAIL>");
  if (!login.password_env && !login.password_stdin)
    return CliError::usage("Informe a senha mestra via --password-env VAR ou --password-stdin");
  return parsed;
}

template <>
Result<Command> parse_command<GetCommand>(const std::vector<std::string>& arguments, const Defaults& defaults) {
  auto command = initial_command<GetCommand>(defaults);
  std::optional<std::string> query;
  GivenOptions given;
  // Each turn reads a run of options and then at most one other argument, so options may stand
  // before and after the query.
  for (std::size_t index = word_count<GetCommand>();;) {
    if (auto scanned = scan_options(arguments, index, command, given); !scanned) return std::move(scanned).error();
    if (index >= arguments.size()) break;
    // Not an option: the one positional argument, unless there was one already or it
    // looks like an option.
    const std::string& argument = arguments[index];
    // A lone "-" is refused as well, and so is a title that begins with one. An empty argument is
    // accepted as the query.
    if (query || (!argument.empty() && argument.front() == '-'))
      return CliError::usage("Argumento inválido em get: " + argument);
    query = argument;
    ++index;
  }
  if (!query) return CliError::usage("get exige <TÍTULO_OU_ID>");
  command.query = std::move(*query);
  return Command{std::move(command)};
}

template <>
Result<Command> parse_command<RunCommand>(const std::vector<std::string>& arguments, const Defaults& defaults) {
  auto command = initial_command<RunCommand>(defaults);
  std::size_t index = word_count<RunCommand>();
  GivenOptions given;
  if (auto scanned = scan_options(arguments, index, command, given); !scanned) return std::move(scanned).error();
  // The arguments ended without a "--". An option that takes a value and stands right before the
  // "--" would consume it as that value.
  if (index >= arguments.size()) return CliError::usage("Uso esperado: quelvar run [opções] -- <COMANDO> [ARGS...]");
  if (arguments[index] != "--") return CliError::usage(unknown_option_message<RunCommand>() + arguments[index]);
  // Everything after "--" belongs to the program, options of ours included.
  const std::size_t program = index + 1;
  if (program >= arguments.size()) return CliError::usage("Informe o comando a executar após '--'");
  command.program = arguments[program];
  // For "run -- env -x", program is 2: env becomes the program and the arguments from index 3 on,
  // here -x, are its own. With nothing after the program the range is empty.
  command.program_args.assign(arguments.begin() + static_cast<std::ptrdiff_t>(program) + 1, arguments.end());
  return Command{std::move(command)};
}

template <>
Result<Command> parse_command<ShareCreateCommand>(const std::vector<std::string>& arguments,
                                                  const Defaults& defaults) {
  auto parsed = parse_options_only(arguments, word_count<ShareCreateCommand>(),
                                   initial_command<ShareCreateCommand>(defaults),
                                   unknown_option_message<ShareCreateCommand>());
  if (!parsed) return parsed;
  const auto& share = std::get<ShareCreateCommand>(*parsed);
  // Equal means both or neither were given. Presence is compared, not content, so an empty --text
  // still counts as a source.
  if (share.text.has_value() == share.record.has_value())
    return CliError::usage("Informe exatamente uma origem em share create: --text ou --record");
  return parsed;
}

}  // namespace

std::filesystem::path default_config_dir() {
  // A blank XDG_CONFIG_HOME counts as unset and falls through to HOME. Without either, the
  // directory is relative to the working directory.
  if (auto xdg = usable_variable("XDG_CONFIG_HOME")) return platform::path_from_text(*xdg) / "quelvar";
  if (auto home = usable_variable("HOME")) return platform::path_from_text(*home) / ".config" / "quelvar";
  return ".quelvar";
}

Result<Command> parse_command_line(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return Command{HelpCommand{}};
  const std::string& name = arguments[0];
  // Only the first argument is looked at, so anything after a help or version word is ignored.
  if (name == "-h" || name == "--help" || name == "help") return Command{HelpCommand{}};
  if (name == "-V" || name == "--version") return Command{VersionCommand{}};

  const std::filesystem::path config_dir = default_config_dir();
  const Defaults defaults{config_dir / "session.qvcs1", config_dir / "device.key"};

  // Stays empty until a command's words match. A usage error from its parser fills it too, so that
  // error is returned and not the unknown-command message.
  std::optional<Result<Command>> parsed;
  for_each_option_command([&]<class C>(std::type_identity<C>) {
    // Testing parsed first keeps the first match and skips the commands visited after it.
    if (!parsed && names_command<C>(arguments)) parsed = parse_command<C>(arguments, defaults);
  });
  if (parsed) return std::move(*parsed);
  // The first of two words alone, or with a second that names no command.
  if (name == "device") return CliError::usage("Uso esperado: quelvar device init [--device-key-file PATH]");
  if (name == "share") return CliError::usage("Uso esperado: quelvar share create ...");
  return CliError::usage("Comando desconhecido: '" + name + "'. Use --help.");
}

}  // namespace quelvar
