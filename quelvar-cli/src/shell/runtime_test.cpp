/*
 * Runs small tasks through run_on_runtime and checks both ways a task can end: a value comes back
 * unchanged, an exception as an I/O error.
 */
#include "shell/runtime.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace quelvar {
namespace {

TEST(Runtime, ReturnsTheTasksValue) {
  auto status = run_on_runtime([]() -> asio::awaitable<int> { co_return 7; });
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(*status, 7);
}

TEST(Runtime, AnExceptionFromTheTaskBecomesAnError) {
  auto thrown = run_on_runtime([]() -> asio::awaitable<int> {
    throw std::runtime_error("falhou");
    // Never reached, but its co_return makes the lambda a coroutine, so the throw happens inside
    // the running task.
    co_return 0;
  });
  ASSERT_FALSE(thrown.ok());
  EXPECT_EQ(thrown.error().display(), "Erro de I/O: falhou");

  auto system = run_on_runtime([]() -> asio::awaitable<int> {
    throw std::system_error(ENOSPC, std::generic_category());
    co_return 0;
  });
  ASSERT_FALSE(system.ok());
  EXPECT_EQ(system.error().display(), "Erro de I/O: " + CliError::io_errno(ENOSPC).message());
}

}  // namespace
}  // namespace quelvar
