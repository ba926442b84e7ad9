#pragma once
// How the child of `run` is started on POSIX systems: forked from a thread of its own
// that lives exactly as long as the child, since the parent-death signal set in the
// child follows the thread that forked it, not the process. Used only by
// child_process_posix.cpp.

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/inherited_descriptors_posix.h"

namespace quelvar::platform {

/// Everything the forked child needs, prepared before the fork: after it the child may
/// only make async-signal-safe calls (no allocation), as other threads may hold locks.
struct ChildLaunch {
  char* const* argv;
  char* const* envp;
  /// The paths to try in order, as execvp would try them.
  std::vector<std::string> candidates;
  /// Signals the child must start with at their default action.
  sigset_t defaults;
  /// Signals the child must start with ignored.
  sigset_t ignored;
  /// The descriptors the child keeps; it closes all others before the exec.
  DescriptorsForChild descriptors;
};

/// The paths execvp tries for program: program itself when it holds a "/", otherwise
/// each folder of PATH (of this process; "/bin:/usr/bin" when unset) joined with it,
/// an empty folder meaning the current one. None for an empty name.
std::vector<std::string> program_candidates(const std::string& program);

/// Forks the child on a new thread and returns its pid, or an errno value as a
/// negative number when it could not be started (the program was not run; nothing is
/// left to reap). launch must stay valid until this returns. The thread waits for the
/// child's end without reaping it, then ends.
pid_t launch_tied_child(const ChildLaunch& launch);

}  // namespace quelvar::platform
