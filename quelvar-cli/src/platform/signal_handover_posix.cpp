#include "platform/signal_handover_posix.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace quelvar::platform {
namespace {

// The child being run, as the signal handler sees it. A handler may run on any thread
// at any moment, so it only reads atomics and makes system calls. Both are withdrawn
// before the child is reaped and the reaper waits for handlers in flight: a signal can
// reach the child, or its zombie, but never a process that later took over the pid.
std::atomic<pid_t> running_child{0};
std::atomic<int> running_pidfd{-1};
std::atomic<int> handlers_in_flight{0};
PendingSignals pending;

void send_to_child(int signal_number) {
  const int pidfd = running_pidfd.load();
  if (pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0) == 0) return;
  if (pidfd >= 0 && errno != ENOSYS) return;  // the child has ended: nothing to tell
  if (const pid_t pid = running_child.load(); pid > 0) ::kill(pid, signal_number);
}

void forward_to_child(int signal_number) {
  const int saved_errno = errno;
  handlers_in_flight.fetch_add(1);
  if (running_child.load() > 0) {
    pending.pass_on(send_to_child);
    send_to_child(signal_number);
  } else {
    pending.keep(signal_number);
    // The child may have come into being meanwhile, after it took what was kept.
    if (running_child.load() > 0) pending.pass_on(send_to_child);
  }
  handlers_in_flight.fetch_sub(1);
  errno = saved_errno;
}

bool is_ignored(const struct sigaction& action) { return action.sa_handler == SIG_IGN; }

}  // namespace

void PendingSignals::clear() {
  seen_.store(0);
  kept_.store(0);
  passed_.store(0);
  passing_.store(false);
  for (std::atomic<int>& slot : slots_) slot.store(0);
}

void PendingSignals::keep(int signal_number) {
  if (signal_number < 1 || signal_number > static_cast<int>(kSlots)) return;
  const std::uint64_t bit = std::uint64_t{1} << (signal_number - 1);
  if ((seen_.fetch_or(bit) & bit) != 0) return;
  // At most one slot per distinct signal: there are always enough.
  slots_[kept_.fetch_add(1)].store(signal_number);
}

SignalHandover::SignalHandover() {
  sigemptyset(&child_defaults_);
  sigemptyset(&child_ignored_);
  sigaddset(&child_defaults_, SIGPIPE);  // at its default even if this process ignores it
  pending.clear();
  struct sigaction forward {};
  forward.sa_handler = forward_to_child;
  sigfillset(&forward.sa_mask);
  forward.sa_flags = SA_RESTART;  // the other threads' calls carry on undisturbed
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  for (Saved& saved : saved_) {
    struct sigaction current {};
    if (::sigaction(saved.signal_number, nullptr, &current) != 0) continue;
    if (saved.signal_number == SIGCHLD) {
      // Ignored, or with SA_NOCLDWAIT, the kernel would reap the child itself.
      if (!is_ignored(current) && (current.sa_flags & SA_NOCLDWAIT) == 0) continue;
      if (is_ignored(current)) sigaddset(&child_ignored_, SIGCHLD);
      saved.replaced = ::sigaction(SIGCHLD, &by_default, &saved.action) == 0;
      continue;
    }
    if (is_ignored(current)) continue;
    const bool forwarded = saved.signal_number == SIGTERM || saved.signal_number == SIGHUP;
    saved.replaced = ::sigaction(saved.signal_number, forwarded ? &forward : &ignore, &saved.action) == 0;
    sigaddset(&child_defaults_, saved.signal_number);
  }
}

SignalHandover::~SignalHandover() {
  for (const Saved& saved : saved_)
    if (saved.replaced) ::sigaction(saved.signal_number, &saved.action, nullptr);
}

void SignalHandover::child_started(pid_t pid) {
  // The child is not reaped before child_ended, so this pidfd names it and no other.
  running_pidfd.store(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  running_child.store(pid);
  pending.pass_on(send_to_child);
}

void SignalHandover::child_ended() {
  running_child.store(0);
  const int pidfd = running_pidfd.exchange(-1);
  while (handlers_in_flight.load() != 0) std::this_thread::yield();
  if (pidfd >= 0) ::close(pidfd);
}

}  // namespace quelvar::platform
