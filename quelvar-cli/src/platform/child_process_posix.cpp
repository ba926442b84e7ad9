#include "platform/child_process.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>
#include <thread>
#include <utility>

#include <asio/async_result.hpp>
#include <asio/associated_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "foundation/secret_buffer.h"
#include "platform/child_launch_posix.h"
#include "platform/inherited_descriptors_posix.h"
#include "platform/signal_handover_posix.h"

extern char** environ;

namespace quelvar::platform {
namespace {

// The environment block for the child: every inherited entry whose name is not
// injected, then the injected entries in the map's order. The "NAME=value" texts of
// injected entries hold secrets and wipe themselves with this block.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(std::span<const ChildVariable> injected) {
    const auto is_injected = [injected](std::string_view name) {
      for (const ChildVariable& variable : injected)
        if (variable.name == name) return true;
      return false;
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (!is_injected(text.substr(0, text.find('=')))) pointers_.push_back(*entry);
    }
    assignments_.reserve(injected.size());
    for (const auto& [name, value] : injected) {
      foundation::SecretString assignment;
      assignment.reserve(name.size() + 1 + value.size());
      assignment.append(name);
      assignment.append("=");
      assignment.append(value);
      assignments_.push_back(std::move(assignment));
    }
    for (const foundation::SecretString& assignment : assignments_) pointers_.push_back(const_cast<char*>(assignment.c_str()));
    pointers_.push_back(nullptr);
  }

  char* const* block() const { return pointers_.data(); }

 private:
  std::vector<foundation::SecretString> assignments_;
  std::vector<char*> pointers_;
};

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Reaps the child, which is known to have ended. Returns the raw wait status or an
// errno value as a negative number.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -errno;
  }
  return status;
}

// Blocks until the child has ended, leaving it unreaped (its pid stays its own).
// Returns 0 or an errno value as a negative number.
int await_end_blocking(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) return -errno;
  }
  return 0;
}

// Without pidfds (old kernels, some sandboxes) a plain thread does the blocking wait
// and hands the result back to the runtime.
template <class Token>
auto async_await_end_on_thread(pid_t pid, Token&& token) {
  return asio::async_initiate<Token, void(int)>(
      [pid](auto handler) {
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        std::thread([pid, handler = std::move(handler), work = std::move(work)]() mutable {
          const int outcome = await_end_blocking(pid);
          auto executor = work.get_executor();
          asio::post(executor, [handler = std::move(handler), outcome]() mutable { std::move(handler)(outcome); });
        }).detach();
      },
      token);
}

// Waits until the child has ended, without reaping it.
asio::awaitable<int> await_end(pid_t pid) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    // A pidfd becomes readable when the process ends; the descriptor closes it.
    asio::posix::stream_descriptor descriptor(co_await asio::this_coro::executor);
    std::error_code error;
    descriptor.assign(pidfd, error);
    if (error) {
      ::close(pidfd);
    } else {
      co_await descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                                     asio::redirect_error(asio::use_awaitable, error));
      if (!error) co_return 0;
    }
  }
  // Any failure above still ends in a wait that cannot fail while the child lives.
  co_return co_await async_await_end_on_thread(pid, asio::use_awaitable);
}

}  // namespace

asio::awaitable<SystemResult<int>> run_child_process(const std::string& program, const std::vector<std::string>& args,
                                               std::span<const ChildVariable> injected,
                                               std::function<void()> started) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // Taken over before the child exists, so that no signal can end quelvar and leave
  // the child behind; released only after it has been reaped.
  const SignalHandover handover;
  pid_t pid = 0;
  {
    const ChildEnvironment environment(injected);
    const ChildLaunch launch{argv.data(),
                             environment.block(),
                             program_candidates(program),
                             handover.child_defaults(),
                             handover.child_ignored(),
                             descriptors_for_child()};
    pid = launch_tied_child(launch);
  }  // the block with the secrets is wiped as soon as the child has its own copy
  if (pid < 0) co_return SystemError::from_errno(-pid);
  SignalHandover::child_started(pid);
  if (started) started();

  const int ended = co_await await_end(pid);
  SignalHandover::child_ended();
  if (ended < 0) co_return SystemError::from_errno(-ended);
  const int outcome = reap(pid);
  if (outcome < 0) co_return SystemError::from_errno(-outcome);
  co_return exit_code_of(outcome);
}

}  // namespace quelvar::platform
