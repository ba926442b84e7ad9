#include "shell/dispatch.h"

#include "api/status_command.h"
#include "audit/audit_command.h"
#include "auth/login_command.h"
#include "core/system_error_wording.h"
#include "platform/core_dumps.h"
#include "platform/path_text.h"
#include "core/output.h"
#include "inject/inject_command.h"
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
  auto device_key = load_device_key(platform::path_from_text(session->device_key_file));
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

// Help and version only write: success once the text is out.
Result<int> status_of_written(Result<void> written) {
  if (!written) return std::move(written).error();
  return 0;
}

// One handler per kind of command, each with its preamble. std::visit needs one for
// every alternative of Command, so a command without a handler does not compile.
struct CommandHandlers {
  asio::awaitable<Result<int>> operator()(const HelpCommand&) const {
    co_return status_of_written(write_stdout(std::string(kHelpText) + "\n"));
  }
  asio::awaitable<Result<int>> operator()(const VersionCommand&) const {
    co_return status_of_written(write_stdout(std::string(kVersionLine) + "\n"));
  }
  asio::awaitable<Result<int>> operator()(const DeviceInitCommand& c) const { co_return handle_device_init(c); }
  asio::awaitable<Result<int>> operator()(const LockCommand& c) const { co_return handle_lock(c); }
  asio::awaitable<Result<int>> operator()(const LoginCommand& c) const { co_return co_await login_with_preamble(c); }
  asio::awaitable<Result<int>> operator()(const StatusCommand& c) const {
    co_return co_await with_session(c, handle_status);
  }
  asio::awaitable<Result<int>> operator()(const ListCommand& c) const { co_return co_await with_session(c, handle_list); }
  asio::awaitable<Result<int>> operator()(const GetCommand& c) const { co_return co_await with_session(c, handle_get); }
  asio::awaitable<Result<int>> operator()(const RunCommand& c) const { co_return co_await with_session(c, handle_run); }
  asio::awaitable<Result<int>> operator()(const ShareCreateCommand& c) const {
    co_return co_await with_session(c, handle_share_create);
  }
  asio::awaitable<Result<int>> operator()(const AuditCommand& c) const {
    co_return co_await with_session(c, handle_audit);
  }
  asio::awaitable<Result<int>> operator()(const InjectCommand& c) const {
    co_return co_await with_session(c, handle_inject);
  }
};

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
    if (auto output = with_cli_error(platform::require_standard_output()); !output) co_return std::move(output).error();
  }
  if (holds_secrets(command)) {
    if (auto hidden = with_cli_error(platform::keep_secrets_out_of_core_dumps()); !hidden) co_return std::move(hidden).error();
  }
  co_return co_await std::visit(CommandHandlers{}, command);
}

}  // namespace quelvar
