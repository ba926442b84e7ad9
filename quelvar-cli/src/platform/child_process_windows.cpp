#include "platform/child_process.h"

#include <winsock2.h>  // before windows.h, which would bring in the old winsock.h Asio cannot use
#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/windows/object_handle.hpp>

#include "platform/child_command_line_windows.h"
#include "platform/child_environment_windows.h"
#include "platform/child_launch_windows.h"
#include "platform/program_search_windows.h"
#include "platform/system_error_windows.h"

namespace quelvar::platform {
namespace {

// quelvar's environment as the system holds it, released with this object.
class InheritedEnvironment {
 public:
  InheritedEnvironment() : block_(::GetEnvironmentStringsW()) {}
  ~InheritedEnvironment() {
    if (block_ != nullptr) ::FreeEnvironmentStringsW(block_);
  }
  InheritedEnvironment(const InheritedEnvironment&) = delete;
  InheritedEnvironment& operator=(const InheritedEnvironment&) = delete;

  const wchar_t* block() const { return block_; }

 private:
  wchar_t* block_;
};

// The program to start and its command line: the program itself, or cmd.exe for a
// batch file.
struct Invocation {
  std::wstring application;
  std::wstring command_line;
};

SystemResult<Invocation> invocation_of(const std::string& program, const std::vector<std::string>& args) {
  const std::optional<std::wstring> name = command_line_text(program);
  if (!name || name->find(L'"') != std::wstring::npos) return windows_error(ERROR_INVALID_NAME);
  std::optional<std::wstring> path = find_program(*name);
  if (!path) return windows_error(ERROR_FILE_NOT_FOUND);

  std::vector<std::wstring> wide_args;
  wide_args.reserve(args.size());
  for (const std::string& arg : args) {
    std::optional<std::wstring> wide = command_line_text(arg);
    if (!wide) return SystemError::invalid_utf8();
    wide_args.push_back(std::move(*wide));
  }

  if (!is_batch_file(*path)) return Invocation{std::move(*path), direct_command_line(*name, wide_args)};
  if (batch_cannot_carry(*path)) return SystemError::refused_argument(program);
  for (std::size_t i = 0; i < args.size(); ++i)
    if (batch_cannot_carry(wide_args[i])) return SystemError::refused_argument(args[i]);
  // cmd.exe from the system folder, whatever COMSPEC or PATH say.
  std::wstring interpreter(MAX_PATH, L'\0');
  const UINT size = ::GetSystemDirectoryW(interpreter.data(), MAX_PATH);
  if (size == 0 || size >= MAX_PATH) return last_windows_error();
  interpreter.resize(size);
  interpreter += L"\\cmd.exe";
  return Invocation{std::move(interpreter), batch_command_line(*path, wide_args)};
}

}  // namespace

asio::awaitable<SystemResult<int>> run_child_process(const std::string& program, const std::vector<std::string>& args,
                                               std::span<const ChildVariable> injected,
                                               std::function<void()> started) {
  auto invocation = invocation_of(program, args);
  if (!invocation.ok()) co_return std::move(invocation).error();

  // Taken before the child exists: a Ctrl-C from then on is the child's alone.
  const ConsoleInterruptsTaken interrupts;
  std::optional<SystemResult<TiedChild>> launched;
  {
    const InheritedEnvironment inherited;
    auto environment = child_environment_block(inherited.block(), injected);
    if (!environment.ok()) co_return std::move(environment).error();
    launched.emplace(launch_tied_child(invocation->application, std::move(invocation->command_line), environment->data()));
  }  // the block with the secrets is wiped as soon as the child has its own copy
  if (!launched->ok()) co_return std::move(*launched).error();
  TiedChild child = std::move(**launched);
  const ChildAwaitedOnClose awaited_on_close(child.process.get());
  if (started) started();

  // The runtime waits on the process handle through the system's thread pool; no
  // worker of it blocks. The wait gets its own handle, closed with it.
  HANDLE waited = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), child.process.get(), ::GetCurrentProcess(), &waited, SYNCHRONIZE,
                         FALSE, 0))
    co_return last_windows_error();
  asio::windows::object_handle end(co_await asio::this_coro::executor, waited);
  std::error_code error;
  co_await end.async_wait(asio::redirect_error(asio::use_awaitable, error));
  // Should the wait fail, the child is killed as the job closes on the way out.
  if (error) co_return windows_error(static_cast<unsigned long>(error.value()));
  DWORD code = 0;
  if (!::GetExitCodeProcess(child.process.get(), &code)) co_return last_windows_error();
  co_return exit_status_of(code);
}

}  // namespace quelvar::platform
