#pragma once
// The asynchronous runtime: one Asio io_context served by one worker thread per
// logical processor. The main task is spawned on it and the entry thread waits for
// its result; every network and timer operation of the command runs on the workers.

#include <functional>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

namespace quelvar {

/// Runs task to completion and returns its value; nullopt with error_text set when
/// the runtime could not be built.
std::optional<int> run_on_runtime(std::function<asio::awaitable<int>()> task, std::string& error_text);

}  // namespace quelvar
