#include "run/child_process.h"

#include <spawn.h>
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

extern char** environ;

namespace quelvar {
namespace {

// The environment block for the child: every inherited entry whose name is not
// injected, then the injected entries in the map's order. The "NAME=value" texts of
// injected entries hold secrets and wipe themselves with this block.
class ChildEnvironment {
 public:
  explicit ChildEnvironment(const InjectionMap& injected) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      const std::string_view name = text.substr(0, text.find('='));
      if (!injected.contains(std::string(name))) pointers_.push_back(*entry);
    }
    assignments_.reserve(injected.size());
    for (const auto& [name, value] : injected) {
      std::string assignment;
      assignment.reserve(name.size() + 1 + value.size());
      assignment += name;
      assignment += '=';
      assignment += value.view();
      assignments_.emplace_back(std::move(assignment));
    }
    for (const SecretString& assignment : assignments_) pointers_.push_back(const_cast<char*>(assignment.str().c_str()));
    pointers_.push_back(nullptr);
  }

  char* const* block() const { return pointers_.data(); }

 private:
  std::vector<SecretString> assignments_;
  std::vector<char*> pointers_;
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() {
    posix_spawnattr_init(&attributes);
    // The child starts as a freshly executed program would: no blocked signals, and
    // SIGPIPE at its default even if this process ignores it.
    sigset_t none, pipe_only;
    sigemptyset(&none);
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipe_only);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Reaps the child; called once it is known to have ended, or from a thread that may
// block. Returns the raw wait status or an errno value as a negative number.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -errno;
  }
  return status;
}

// Without pidfds (old kernels, some sandboxes) a plain thread does the blocking wait
// and hands the result back to the runtime.
template <class Token>
auto async_reap_on_thread(pid_t pid, Token&& token) {
  return asio::async_initiate<Token, void(int)>(
      [pid](auto handler) {
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        std::thread([pid, handler = std::move(handler), work = std::move(work)]() mutable {
          const int outcome = reap(pid);
          auto executor = work.get_executor();
          asio::post(executor, [handler = std::move(handler), outcome]() mutable { std::move(handler)(outcome); });
        }).detach();
      },
      token);
}

asio::awaitable<int> wait_for_exit(pid_t pid) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) co_return co_await async_reap_on_thread(pid, asio::use_awaitable);

  // A pidfd becomes readable when the process ends; the descriptor closes it.
  asio::posix::stream_descriptor descriptor(co_await asio::this_coro::executor, pidfd);
  std::error_code error;
  co_await descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                                 asio::redirect_error(asio::use_awaitable, error));
  // Should the wait itself fail, the blocking reap below still returns the truth.
  co_return reap(pid);
}

}  // namespace

asio::awaitable<Result<int>> run_child_process(const std::string& program, const std::vector<std::string>& args,
                                               const InjectionMap& injected) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  int spawn_error = 0;
  {
    const ChildEnvironment environment(injected);
    const SpawnAttributes attributes;
    spawn_error = ::posix_spawnp(&pid, program.c_str(), nullptr, &attributes.attributes, argv.data(),
                                 environment.block());
  }  // the block with the secrets is wiped as soon as the child has its own copy
  if (spawn_error != 0) co_return CliError::io_errno(spawn_error);

  const int outcome = co_await wait_for_exit(pid);
  if (outcome < 0) co_return CliError::io_errno(-outcome);
  co_return exit_code_of(outcome);
}

}  // namespace quelvar
