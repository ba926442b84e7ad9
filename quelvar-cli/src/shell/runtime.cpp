#include "shell/runtime.h"

#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace quelvar {

std::optional<int> run_on_runtime(std::function<asio::awaitable<int>()> task, std::string& error_text) {
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  asio::io_context context(static_cast<int>(workers));
  auto work = asio::make_work_guard(context);

  std::vector<std::thread> threads;
  try {
    threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back([&context] { context.run(); });
  } catch (const std::system_error& e) {
    error_text = e.what();
    work.reset();
    context.stop();
    for (auto& t : threads) t.join();
    return std::nullopt;
  }

  std::promise<int> outcome;
  asio::co_spawn(context, std::move(task), [&outcome](std::exception_ptr error, int status) {
    if (error) outcome.set_exception(error);
    else outcome.set_value(status);
  });
  auto result = outcome.get_future();
  result.wait();

  work.reset();
  context.stop();
  for (auto& t : threads) t.join();
  return result.get();
}

}  // namespace quelvar
