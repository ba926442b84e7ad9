#include "shell/dispatch.h"

#include "api/status_command.h"
#include "audit/audit_command.h"
#include "auth/login_command.h"
#include "core/core_dumps.h"
#include "core/output.h"
#include "platform/standard_streams.h"
#include "run/run_command.h"
#include "share/share_command.h"
#include "shell/help_text.h"
#include "state/device_init_command.h"
#include "state/device_key.h"
#include "state/loaded_session.h"
#include "state/lock_command.h"
#include "state/session_file.h"
#include "vault/get_command.h"
#include "vault/list_command.h"

namespace quelvar {
namespace {

// Session preamble: the session first, then the device key it names. Both happen
// before any network request.
Result<LoadedSession> load_session_preamble(const std::filesystem::path& session_file,
                                            std::string_view session_key_env) {
  auto session = load_session(session_file, session_key_env);
  if (!session) return std::move(session).error();
  auto device_key = load_device_key(std::filesystem::path(session->device_key_file));
  if (!device_key) return std::move(device_key).error();
  return LoadedSession{std::move(*session), std::move(*device_key)};
}

template <class SessionCommand, class Handler>
asio::awaitable<Result<int>> with_session(const SessionCommand& command, Handler handler) {
  auto loaded = load_session_preamble(command.session_file, command.session_key_env);
  if (!loaded) co_return std::move(loaded).error();
  co_return co_await handler(command, *loaded);
}

asio::awaitable<Result<int>> login_with_preamble(const LoginCommand& command) {
  // The session key comes first so that a login whose session could not be saved
  // fails before any prompt or network traffic.
  auto session_key = derive_session_key(command.session_key_env);
  if (!session_key) co_return std::move(session_key).error();
  auto device_key = load_device_key(command.device_key_file);
  if (!device_key) co_return std::move(device_key).error();
  // The session is written without following a link; one planted at its path would
  // only be found after the whole exchange.
  if (auto writable = check_session_writable(command.session_file); !writable) co_return std::move(writable).error();
  co_return co_await handle_login(command, std::move(*session_key), std::move(*device_key));
}

Result<int> print_status(Result<void> written) {
  if (!written) return std::move(written).error();
  return 0;
}

// Every command but these holds a secret at some point: the device key at least.
bool holds_secrets(const Command& command) {
  return !std::holds_alternative<HelpCommand>(command) && !std::holds_alternative<VersionCommand>(command) &&
         !std::holds_alternative<LockCommand>(command);
}

}  // namespace

asio::awaitable<Result<int>> run_command(const Command& command) {
  // Every command but `run` gives its result on standard output. With that closed, it
  // fails before doing anything: a share whose link nobody sees, a key or session
  // written with no word of it, would be lost in silence. `run` prints nothing; its
  // child finds the stream closed, as it was given.
  if (!std::holds_alternative<RunCommand>(command)) {
    if (auto output = platform::require_standard_output(); !output) co_return std::move(output).error();
  }
  if (holds_secrets(command)) {
    if (auto hidden = keep_secrets_out_of_core_dumps(); !hidden) co_return std::move(hidden).error();
  }
  if (std::holds_alternative<HelpCommand>(command)) co_return print_status(write_stdout(std::string(kHelpText) + "\n"));
  if (std::holds_alternative<VersionCommand>(command)) co_return print_status(write_stdout(std::string(kVersionLine) + "\n"));
  if (auto* c = std::get_if<DeviceInitCommand>(&command)) co_return handle_device_init(*c);
  if (auto* c = std::get_if<LockCommand>(&command)) co_return handle_lock(*c);
  if (auto* c = std::get_if<LoginCommand>(&command)) co_return co_await login_with_preamble(*c);
  if (auto* c = std::get_if<StatusCommand>(&command)) co_return co_await with_session(*c, handle_status);
  if (auto* c = std::get_if<ListCommand>(&command)) co_return co_await with_session(*c, handle_list);
  if (auto* c = std::get_if<GetCommand>(&command)) co_return co_await with_session(*c, handle_get);
  if (auto* c = std::get_if<RunCommand>(&command)) co_return co_await with_session(*c, handle_run);
  if (auto* c = std::get_if<ShareCreateCommand>(&command)) co_return co_await with_session(*c, handle_share_create);
  if (auto* c = std::get_if<AuditCommand>(&command)) co_return co_await with_session(*c, handle_audit);
  co_return 0;
}

}  // namespace quelvar
