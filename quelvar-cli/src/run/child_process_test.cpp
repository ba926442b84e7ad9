#include "run/child_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace quelvar {
namespace {

// Runs one child to its end on a single-threaded runtime.
Result<int> run_child(const std::string& program, const std::vector<std::string>& args,
                      const InjectionMap& injected = {}) {
  asio::io_context context;
  std::optional<Result<int>> outcome;
  asio::co_spawn(
      context, [&]() -> asio::awaitable<void> { outcome.emplace(co_await run_child_process(program, args, injected)); },
      asio::detached);
  context.run();
  return std::move(*outcome);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ChildProcess, PassesTheExitCodeThrough) {
  EXPECT_EQ(*run_child("sh", {"-c", "exit 3"}), 3);
  EXPECT_EQ(*run_child("true", {}), 0);
  EXPECT_EQ(*run_child("sh", {"-c", "exit 255"}), 255);
  // Ended by a signal: reported as shells do.
  EXPECT_EQ(*run_child("sh", {"-c", "kill -9 $$"}), 128 + 9);
}

TEST(ChildProcess, InheritsTheEnvironmentPlusTheInjectedVariables) {
  const auto out = std::filesystem::temp_directory_path() / ("quelvar_child_env_" + std::to_string(::getpid()));
  ::setenv("QV_CHILD_INHERITED", "kept", 1);
  ::setenv("QV_CHILD_REPLACED", "old", 1);
  InjectionMap injected;
  injected.emplace("QV_CHILD_REPLACED", SecretString(std::string_view("new value")));
  injected.emplace("QV_CHILD_SECRET", SecretString(std::string_view("s3cr3t 'quoted' $HOME")));
  // Arguments reach the child verbatim: no shell sees them on the way.
  const std::vector<std::string> args = {
      "-c", R"(printf '%s|%s|%s|%s' "$QV_CHILD_INHERITED" "$QV_CHILD_REPLACED" "$QV_CHILD_SECRET" "$1" > "$2")", "sh",
      "arg with 'quotes' and $dollar", out.string()};
  EXPECT_EQ(*run_child("sh", args, injected), 0);
  EXPECT_EQ(read_file(out), "kept|new value|s3cr3t 'quoted' $HOME|arg with 'quotes' and $dollar");
  std::filesystem::remove(out);
  ::unsetenv("QV_CHILD_INHERITED");
  ::unsetenv("QV_CHILD_REPLACED");
}

TEST(ChildProcess, AProgramThatCannotStartIsAnIoError) {
  auto missing = run_child("quelvar-no-such-program-here", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().category(), ErrorCategory::Io);
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");

  auto directory = run_child("/", {});
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().category(), ErrorCategory::Io);
  EXPECT_EQ(directory.error().message(), "Permission denied (os error 13)");
}

TEST(ChildProcess, WaitingLeavesTheRuntimeFree) {
  // One worker thread: a timer due while the child runs must still fire first.
  asio::io_context context;
  std::vector<std::string> order;
  asio::co_spawn(
      context,
      [&order]() -> asio::awaitable<void> {
        const std::vector<std::string> args = {"0.3"};  // named: gcc 12 mishandles braced temporaries here
        const InjectionMap none;
        auto status = co_await run_child_process("sleep", args, none);
        order.push_back(status.ok() ? std::string("child") : std::string("child failed"));
      },
      asio::detached);
  asio::steady_timer timer(context, std::chrono::milliseconds(50));
  timer.async_wait([&order](std::error_code) { order.push_back("timer"); });
  context.run();
  EXPECT_EQ(order, (std::vector<std::string>{"timer", "child"}));
}

}  // namespace
}  // namespace quelvar
