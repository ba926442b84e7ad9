/*
 * Runs one coroutine to its end on a pool of threads while the calling thread blocks. The
 * completion handler passes the status or the converted exception through a promise, and the pool
 * is stopped and joined before the result is returned.
 */
#include "shell/runtime.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <future>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace quelvar {

CliError error_from_exception(std::exception_ptr exception) {
  try {
    std::rethrow_exception(exception);
  } catch (const std::system_error& e) {
    // Only in these two categories is the value an errno; other categories number their errors
    // differently, so their text is kept instead.
    if (e.code().category() == std::system_category() || e.code().category() == std::generic_category())
      return CliError::io_errno(e.code().value());
    return CliError::io(e.what());
  } catch (const std::exception& e) {
    return CliError::io(e.what());
  } catch (...) {
    return CliError::io("unknown exception");
  }
}

Result<int> run_on_runtime(std::function<asio::awaitable<int>()> task) {
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  asio::io_context context(static_cast<int>(workers));
  // The threads start before the coroutine is spawned; without this guard, run() would find no
  // work and return at once.
  auto work = asio::make_work_guard(context);

  std::vector<std::thread> threads;
  const auto stop = [&] {
    work.reset();
    context.stop();
    for (auto& t : threads) t.join();
  };
  try {
    threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&context] { context.run(); });
  } catch (...) {
    stop();
    const std::string line =
        "Failed building the Runtime: " + error_from_exception(std::current_exception()).message() + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }

  std::promise<Result<int>> outcome;
  asio::co_spawn(context, std::move(task), [&outcome](std::exception_ptr error, int status) {
    if (error) outcome.set_value(error_from_exception(error));
    else outcome.set_value(status);
  });
  auto result = outcome.get_future();
  result.wait();
  // Joining first ensures that no worker is still inside the handler, which uses outcome by
  // reference, when outcome is destroyed.
  stop();
  return result.get();
}

}  // namespace quelvar
