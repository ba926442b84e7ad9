#pragma once
// Who owns the signals while `run` has a child, on POSIX systems. Used only by
// child_process_posix.cpp (and its tests).
//
// SIGINT and SIGQUIT are ignored here (the terminal sends them to the child as well,
// and the child decides what they mean); SIGTERM and SIGHUP are passed on to the child.
// A signal that was already ignored when quelvar started (nohup, a background job)
// stays ignored, here and in the child. SIGCHLD is set to its default while the child
// exists, whatever quelvar was started with: ignored, the kernel would reap the child
// by itself, its status would be lost and its pid free for another process. The child
// starts with the SIGCHLD disposition quelvar was started with.
//
// Signals are passed on through a pidfd, which names this child and no other process;
// where the kernel has no pidfds, through kill, which is safe because the child is not
// reaped before forwarding has stopped. A signal that arrives before the child exists
// is kept (each distinct signal once) and passed on, in the order received, as soon as
// it exists; if it never does, the kept signals are dropped and quelvar ends as for
// any failed start.

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>

namespace quelvar::platform {

/// Signals kept until there is someone to pass them to: each distinct one once, in the
/// order they came. Every member is async-signal-safe and may be called from several
/// threads at once.
class PendingSignals {
 public:
  /// Forgets everything kept. Only while no handler can call keep.
  void clear();

  /// Keeps signal_number (1 to 64) unless it is kept already.
  void keep(int signal_number);

  /// Gives every kept signal not given yet to send, in the order they came. When
  /// another caller is doing so already, leaves the work to it: that caller looks
  /// again before it stops, so nothing kept is left behind.
  template <class Send>
  void pass_on(Send send) {
    for (;;) {
      if (passing_.exchange(true)) return;
      unsigned passed = passed_.load();
      while (passed < kept_.load()) {
        const int signal_number = slots_[passed].load();
        if (signal_number == 0) break;  // its slot is taken but not yet written
        send(signal_number);
        passed_.store(++passed);
      }
      passing_.store(false);
      if (passed_.load() == kept_.load()) return;
    }
  }

 private:
  static constexpr unsigned kSlots = 64;

  std::atomic<std::uint64_t> seen_{0};
  std::atomic<unsigned> kept_{0};
  std::atomic<unsigned> passed_{0};
  std::atomic<bool> passing_{false};
  std::atomic<int> slots_[kSlots] = {};
};

/// Takes over the signals for the life of one child; everything is restored when it
/// goes, which must be after the child has been reaped.
class SignalHandover {
 public:
  SignalHandover();
  ~SignalHandover();
  SignalHandover(const SignalHandover&) = delete;
  SignalHandover& operator=(const SignalHandover&) = delete;

  /// The signals the child must start with at their default action.
  const sigset_t& child_defaults() const { return child_defaults_; }
  /// The signals the child must start with ignored.
  const sigset_t& child_ignored() const { return child_ignored_; }

  /// From now on signals go to pid; those kept until now go first, in order.
  static void child_started(pid_t pid);

  /// No signal reaches the child after this returns, so it may be reaped.
  static void child_ended();

 private:
  struct Saved {
    int signal_number;
    bool replaced = false;
    struct sigaction action {};
  };
  Saved saved_[5] = {{SIGINT}, {SIGQUIT}, {SIGTERM}, {SIGHUP}, {SIGCHLD}};
  sigset_t child_defaults_;
  sigset_t child_ignored_;
};

}  // namespace quelvar::platform
