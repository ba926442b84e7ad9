#pragma once
// The asynchronous runtime: one Asio io_context served by one worker thread per
// logical processor. The main task is spawned on it and the entry thread waits for
// its result; every network and timer operation of the command runs on the workers.

#include <functional>

#include <asio/awaitable.hpp>

#include "core/result.h"

namespace quelvar {

/// Runs task to completion and returns its value; an error when the task ended by
/// throwing (no exception leaves here, so it ends the process as one error line and
/// status 1 like any other failure). A runtime that cannot be built is the one fatal
/// failure without the error line: "Failed building the Runtime: {reason}" goes to
/// standard error and the value is 1.
Result<int> run_on_runtime(std::function<asio::awaitable<int>()> task);

/// The error for an exception that escaped a task: the operating system's error when it
/// carries one, else its own text, as an Io error.
CliError error_from_exception(std::exception_ptr exception);

}  // namespace quelvar
