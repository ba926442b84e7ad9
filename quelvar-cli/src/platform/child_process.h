#pragma once
// The child of `run`: started with an explicit argument vector and environment,
// never through a shell, inheriting quelvar's standard streams, the descriptors
// quelvar itself inherited and its environment plus the injected variables, and
// awaited to its end without blocking a worker of the runtime.
//
// While the child runs it owns the terminal's signals: quelvar ignores SIGINT and
// SIGQUIT (the terminal sends them to the child as well, and the child decides what
// they mean) and passes SIGTERM and SIGHUP on to it, so that a supervisor stopping
// quelvar stops the child and still learns how it ended. A signal that was already
// ignored when quelvar started (nohup, a background job) stays ignored for both.
//
// The child is tied to quelvar's life: should quelvar end without waiting for it
// (killed outright), the child is killed too. Only the direct child is tied; what it
// starts in turn is its own business. It starts with the resource limits quelvar
// was started with, not with those quelvar set for itself.
//
// On Windows the same holds with the system's means: Ctrl-C and Ctrl-Break are taken by
// a console handler of quelvar's while the child runs, the child inherits the three
// standard handles only, and it runs in a job object that kills it with quelvar.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "platform/system_error.h"

namespace quelvar::platform {

/// A variable added to the child's environment; it replaces an inherited one of the
/// same name.
struct ChildVariable {
  std::string_view name;
  std::string_view value;
};

/// Runs program (searched on PATH like execvp; on Windows with PATHEXT, never in the
/// current folder first) with args, waits for it and returns its exit code; a child
/// ended by a signal gives 128 plus the signal number, as shells report it, and on
/// Windows a code that reads as negative (a crash's NTSTATUS) gives 255. started is called once the child exists and no longer needs anything
/// of quelvar's (the injected values included), so the caller can release its
/// secrets while the child runs. Failure to start or to wait is the system's error with
/// its text.
asio::awaitable<SystemResult<int>> run_child_process(const std::string& program, const std::vector<std::string>& args,
                                               std::span<const ChildVariable> injected,
                                               std::function<void()> started = {});

}  // namespace quelvar::platform
