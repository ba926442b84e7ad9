/*
 * Holds the rows that tie each option to a field of its command, and derives from them the list
 * that the documentation tests read. Every table is a static array inside its option_table
 * specialization, handed out as a span, so callers share one copy and may keep the views for the
 * life of the program. A parser finds the row by name or alias and writes through its member
 * pointer. documented_commands() walks the same tables but leaves the member pointers out, so a
 * new row reaches both uses at once.
 */
#include "shell/command_options.h"

namespace quelvar {
namespace {

// V marks a row whose option consumes the next argument as its value, F one that stands alone.
constexpr OptionArity V = OptionArity::Value;
constexpr OptionArity F = OptionArity::Flag;
constexpr Repetition Last = Repetition::LastWins;

// The member pointer is dropped because its type depends on C. Without it, the options of
// different commands fit in one vector.
template <class C>
DocumentedCommand documented() {
  DocumentedCommand command{command_words<C>, {}};
  for (const OptionRow<C>& row : option_table<C>())
    command.options.push_back({row.name, row.alias, row.arity, row.repetition});
  return command;
}

}  // namespace

template <>
std::span<const OptionRow<DeviceInitCommand>> option_table<DeviceInitCommand>() {
  using C = DeviceInitCommand;
  // The array must stay static: the returned span only points at it and would dangle with a local
  // one.
  static const OptionRow<C> rows[] = {
      {"--device-key-file", {}, V, Last, &C::device_key_file},
  };
  return rows;
}

template <>
std::span<const OptionRow<LoginCommand>> option_table<LoginCommand>() {
  using C = LoginCommand;
  // An alias shares the row of its main name, so both write the same field and the later one on
  // the command line wins.
  static const OptionRow<C> rows[] = {
      {"--email", {}, V, Last, &C::email},
      {"--api-url", {}, V, Last, &C::api_url},
      {"--password-env", {}, V, Last, &C::password_env},
      {"--password-stdin", {}, F, Last, FlagField<C>{&C::password_stdin, true}},
      {"--mfa-code", "--totp-code", V, Last, &C::mfa_code},
      {"--mfa-code-env", "--totp-env", V, Last, &C::mfa_code_env},
      {"--device-key-file", {}, V, Last, &C::device_key_file},
      {"--session-file", {}, V, Last, &C::session_file},
      {"--session-key-env", {}, V, Last, &C::session_key_env},
  };
  return rows;
}

// This pair of session options recurs in the tables of list, get, run, share create, audit and
// inject, because with_session in dispatch.cpp reads session_file and session_key_env from those
// commands too.
template <>
std::span<const OptionRow<StatusCommand>> option_table<StatusCommand>() {
  using C = StatusCommand;
  static const OptionRow<C> rows[] = {
      {"--session-file", {}, V, Last, &C::session_file},
      {"--session-key-env", {}, V, Last, &C::session_key_env},
  };
  return rows;
}

template <>
std::span<const OptionRow<LockCommand>> option_table<LockCommand>() {
  using C = LockCommand;
  // No session key: lock never decrypts anything.
  static const OptionRow<C> rows[] = {
      {"--session-file", {}, V, Last, &C::session_file},
  };
  return rows;
}

template <>
std::span<const OptionRow<ListCommand>> option_table<ListCommand>() {
  using C = ListCommand;
  static const OptionRow<C> rows[] = {
      {"--type", {}, V, Last, &C::record_type},
      {"--json", {}, F, Last, FlagField<C>{&C::json, true}},
      {"--session-file", {}, V, Last, &C::session_file},
      {"--session-key-env", {}, V, Last, &C::session_key_env},
  };
  return rows;
}

// The title or ID to look up is a positional argument, so it has no row here.
template <>
std::span<const OptionRow<GetCommand>> option_table<GetCommand>() {
  using C = GetCommand;
  static const OptionRow<C> rows[] = {
      {"--field", {}, V, Last, &C::field},
      {"--session-file", {}, V, Last, &C::session_file},
      {"--session-key-env", {}, V, Last, &C::session_key_env},
  };
  return rows;
}

template <>
std::span<const OptionRow<RunCommand>> option_table<RunCommand>() {
  using C = RunCommand;
  // The two Appends rows point at vector fields and collect each use; the others hold one value
  // and are replaced. The program and its arguments come after "--" and are not options.
  static const OptionRow<C> rows[] = {
      {"--record", {}, V, Repetition::Appends, &C::records},
      {"--env-file", {}, V, Repetition::Appends, &C::env_files},
      {"--prefix", {}, V, Last, &C::prefix},
      {"--session-file", {}, V, Last, &C::session_file},
      {"--session-key-env", {}, V, Last, &C::session_key_env},
  };
  return rows;
}

template <>
std::span<const OptionRow<ShareCreateCommand>> option_table<ShareCreateCommand>() {
  using C = ShareCreateCommand;
  // The integer type in the row must match the field and also sets the accepted range: --max-views
  // takes 32767 but refuses 70000, while --ttl has the full 64-bit range. The text beside it is
  // the error the user sees.
  static const OptionRow<C> rows[] = {
      {"--text", {}, V, Last, &C::text},
      {"--record", {}, V, Last, &C::record},
      {"--max-views", {}, V, Last, IntegerField<C, std::int16_t>{&C::max_views, "--max-views deve ser inteiro"}},
      {"--ttl", {}, V, Last, IntegerField<C, std::int64_t>{&C::ttl_minutes, "--ttl deve ser inteiro em minutos"}},
      {"--device-lock", {}, F, Last, FlagField<C>{&C::device_lock, true}},
      {"--web-url", {}, V, Last, &C::web_url},
      {"--session-file", {}, V, Last, &C::session_file},
      {"--session-key-env", {}, V, Last, &C::session_key_env},
  };
  return rows;
}

template <>
std::span<const OptionRow<AuditCommand>> option_table<AuditCommand>() {
  using C = AuditCommand;
  // --no-hibp is the one flag in these tables that stores false; the others store true.
  static const OptionRow<C> rows[] = {
      {"--no-hibp", {}, F, Last, FlagField<C>{&C::hibp, false}},
      {"--save-summary", {}, F, Last, FlagField<C>{&C::save_summary, true}},
      {"--json", {}, F, Last, FlagField<C>{&C::json, true}},
      {"--fail-on-compromised", {}, F, Last, FlagField<C>{&C::fail_on_compromised, true}},
      {"--session-file", {}, V, Last, &C::session_file},
      {"--session-key-env", {}, V, Last, &C::session_key_env},
  };
  return rows;
}

template <>
std::span<const OptionRow<InjectCommand>> option_table<InjectCommand>() {
  using C = InjectCommand;
  static const OptionRow<C> rows[] = {
      {"--in", {}, V, Last, &C::in},
      {"--out", {}, V, Last, &C::out},
      {"--force", {}, F, Last, FlagField<C>{&C::force, true}},
      {"--session-file", {}, V, Last, &C::session_file},
      {"--session-key-env", {}, V, Last, &C::session_key_env},
  };
  return rows;
}

std::vector<DocumentedCommand> documented_commands() {
  std::vector<DocumentedCommand> commands;
  // std::type_identity passes only the type, so no command object is built. The calls run in the
  // order of OptionCommands, which becomes the order of the result.
  for_each_option_command([&]<class C>(std::type_identity<C>) { commands.push_back(documented<C>()); });
  return commands;
}

}  // namespace quelvar
