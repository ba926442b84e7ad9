#include "platform/child_launch_posix.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <future>
#include <system_error>
#include <string_view>
#include <thread>

#include "platform/core_dumps.h"

namespace quelvar::platform {
namespace {

// The errors after which execvp goes on to the next folder of PATH; any other ends
// the search with that error. A folder that refused (EACCES) makes the search end
// with EACCES when nothing else was found.
bool tries_next_folder(int error) {
  return error == EACCES || error == ENOENT || error == ESTALE || error == ENOTDIR || error == ENODEV ||
         error == ETIMEDOUT;
}

void report_to_parent(int report, int error) {
  const char* bytes = reinterpret_cast<const char*>(&error);
  std::size_t left = sizeof error;
  while (left > 0) {
    const ssize_t n = ::write(report, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
}

// In the forked child: only async-signal-safe calls from here on. Every signal is
// blocked on entry (the forking thread blocks them all), so none of quelvar's
// handlers can run here.
[[noreturn]] void become_program(const ChildLaunch& launch, pid_t parent, int report) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  struct sigaction ignore_action {};
  ignore_action.sa_handler = SIG_IGN;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&launch.defaults, signal_number) == 1) ::sigaction(signal_number, &default_action, nullptr);
    if (sigismember(&launch.ignored, signal_number) == 1) ::sigaction(signal_number, &ignore_action, nullptr);
  }
  // Killed when the thread that forked us ends: that thread lives until we do, so
  // this happens only when quelvar itself is gone. Executing a set-user-ID or
  // set-group-ID program clears it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    report_to_parent(report, errno);
    ::_exit(127);
  }
  // quelvar may have died between the fork and the line above.
  if (::getppid() != parent) ::_exit(127);
  restore_starting_core_limit();
  close_all_but(launch.descriptors, report);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int error = ENOENT;
  bool refused = false;
  for (const std::string& candidate : launch.candidates) {
    ::execve(candidate.c_str(), launch.argv, launch.envp);
    error = errno;
    if (!tries_next_folder(error)) break;
    if (error == EACCES) refused = true;
  }
  if (tries_next_folder(error) && refused) error = EACCES;
  report_to_parent(report, error);
  ::_exit(127);
}

// Forks and reports the outcome through started; then, if the child runs, waits for
// its end without reaping it. Runs on its own thread with every signal blocked.
void fork_and_keep(const ChildLaunch& launch, std::promise<pid_t> started) {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, nullptr);

  // Closed on exec: reading it gives end of file once the program runs, or the error
  // that stopped it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return started.set_value(-errno);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    become_program(launch, parent, report[1]);
  }
  const int fork_error = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return started.set_value(-fork_error);
  }
  int child_error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n > 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return started.set_value(-(child_error > 0 ? child_error : ECHILD));
  }
  started.set_value(pid);

  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<std::string> program_candidates(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  for (;;) {
    const std::size_t end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    candidates.push_back(folder.empty() ? program : std::string(folder) + "/" + program);
    if (end == std::string_view::npos) break;
    folders.remove_prefix(end + 1);
  }
  return candidates;
}

pid_t launch_tied_child(const ChildLaunch& launch) {
  std::promise<pid_t> started;
  std::future<pid_t> outcome = started.get_future();
  try {
    // The thread owns the promise: it may still be returning from set_value when the
    // outcome is read here.
    std::thread(fork_and_keep, std::cref(launch), std::move(started)).detach();
  } catch (const std::system_error& error) {
    return -(error.code().value() > 0 ? error.code().value() : EAGAIN);
  }
  // Only as long as fork and exec take, as a spawn would block.
  return outcome.get();
}

}  // namespace quelvar::platform
