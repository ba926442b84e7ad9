#pragma once
// The child of `run`: started with posix_spawnp (an explicit argument vector and
// environment, never through a shell), inheriting quelvar's standard streams and
// environment plus the injected variables, and awaited without blocking a worker
// of the runtime.

#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "core/result.h"
#include "run/env_rules.h"

namespace quelvar {

/// Runs program (searched on PATH like execvp) with args, waits for it and returns its
/// exit code; a child ended by a signal gives 128 plus the signal number, as shells
/// report it. Failure to start or to wait is an Io error with the system's text.
asio::awaitable<Result<int>> run_child_process(const std::string& program, const std::vector<std::string>& args,
                                               const InjectionMap& injected);

}  // namespace quelvar
