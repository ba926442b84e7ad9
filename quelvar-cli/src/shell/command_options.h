#pragma once
// The options of every command, one table per command: each row names an option (and
// its other name, if it has one), says whether it takes a value or is a flag, whether
// a repeat appends or replaces, and which field of the command it fills. The parser
// walks these tables; the shell completions and the manual page are held against them
// by a test, so an option added here and missing there fails.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/command.h"

namespace quelvar {

enum class OptionArity { Value, Flag };
enum class Repetition { LastWins, Appends };

/// A flag's field and the value the flag gives it.
template <class C>
struct FlagField {
  bool C::*member;
  bool value_when_given;
};

/// An integer field and the message for a value that is not such an integer.
template <class C, class Integer>
struct IntegerField {
  Integer C::*member;
  std::string_view not_an_integer;
};

/// Where an option's value goes.
template <class C>
using OptionField = std::variant<std::string C::*, std::optional<std::string> C::*, std::filesystem::path C::*,
                                 std::vector<std::string> C::*, FlagField<C>, IntegerField<C, std::int16_t>,
                                 IntegerField<C, std::int64_t>>;

template <class C>
struct OptionRow {
  std::string_view name;
  std::string_view alias;  // a second name for the same field, or empty
  OptionArity arity;
  Repetition repetition;
  OptionField<C> field;
};

/// The option table of command C.
template <class C>
std::span<const OptionRow<C>> option_table();

template <> std::span<const OptionRow<DeviceInitCommand>> option_table<DeviceInitCommand>();
template <> std::span<const OptionRow<LoginCommand>> option_table<LoginCommand>();
template <> std::span<const OptionRow<StatusCommand>> option_table<StatusCommand>();
template <> std::span<const OptionRow<LockCommand>> option_table<LockCommand>();
template <> std::span<const OptionRow<ListCommand>> option_table<ListCommand>();
template <> std::span<const OptionRow<GetCommand>> option_table<GetCommand>();
template <> std::span<const OptionRow<RunCommand>> option_table<RunCommand>();
template <> std::span<const OptionRow<ShareCreateCommand>> option_table<ShareCreateCommand>();
template <> std::span<const OptionRow<AuditCommand>> option_table<AuditCommand>();
template <> std::span<const OptionRow<InjectCommand>> option_table<InjectCommand>();

/// A command's words as typed ("device init", "login"): the parser matches the
/// command line against them and the documentation shows them.
template <class C>
inline constexpr std::string_view command_words = {};
template <> inline constexpr std::string_view command_words<DeviceInitCommand> = "device init";
template <> inline constexpr std::string_view command_words<LoginCommand> = "login";
template <> inline constexpr std::string_view command_words<StatusCommand> = "status";
template <> inline constexpr std::string_view command_words<LockCommand> = "lock";
template <> inline constexpr std::string_view command_words<ListCommand> = "list";
template <> inline constexpr std::string_view command_words<GetCommand> = "get";
template <> inline constexpr std::string_view command_words<RunCommand> = "run";
template <> inline constexpr std::string_view command_words<ShareCreateCommand> = "share create";
template <> inline constexpr std::string_view command_words<AuditCommand> = "audit";
template <> inline constexpr std::string_view command_words<InjectCommand> = "inject";

/// Every command that takes options, in the order of the help text (then those the
/// fixed help text does not show).
using OptionCommands = std::tuple<DeviceInitCommand, LoginCommand, StatusCommand, LockCommand, ListCommand,
                                  GetCommand, RunCommand, ShareCreateCommand, AuditCommand, InjectCommand>;

/// Calls visit(std::type_identity<C>{}) for each command C of OptionCommands in turn.
template <class Visit>
void for_each_option_command(Visit&& visit) {
  [&]<class... C>(std::type_identity<std::tuple<C...>>) {
    (visit(std::type_identity<C>{}), ...);
  }(std::type_identity<OptionCommands>{});
}

/// One option of a command as the documentation shows it: the row without its field.
struct DocumentedOption {
  std::string_view name;
  std::string_view alias;
  OptionArity arity;
  Repetition repetition;
};

/// A command's words as typed ("device init", "login") and its options.
struct DocumentedCommand {
  std::string_view words;
  std::vector<DocumentedOption> options;
};

/// Every command of OptionCommands, in that order.
std::vector<DocumentedCommand> documented_commands();

}  // namespace quelvar
