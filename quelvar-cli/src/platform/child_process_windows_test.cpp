/*
 * Starts real child processes and checks what reached them, what came back, and what becomes of
 * them when the console is interrupted or the parent is killed. Most tests run a probe program
 * whose first argument picks its behaviour, then judge by its exit code or by a scratch file it
 * wrote. run_child drives the coroutine under test to its end on a private io_context, while tests
 * that need a process outside that path call CreateProcessW themselves.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <winsock2.h>  // before windows.h, which would bring in the old winsock.h Asio cannot use
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/child_launch_windows.h"

namespace quelvar::platform {
namespace {

using Injected = std::vector<ChildVariable>;

// The call returns the path's length without the terminator, so the resize cuts the buffer to the
// text alone. A null module means the running executable.
std::filesystem::path test_folder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return std::filesystem::path(path).parent_path();
}

// The probe built beside the tests (testing/child_probe_windows.cpp).
std::string probe() { return (test_folder() / "quelvar_child_probe.exe").string(); }

// The process id keeps test runs going on at the same time apart. Nothing is created here.
std::filesystem::path scratch(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("quelvar_child_" + name + "_" + std::to_string(::GetCurrentProcessId()));
}

// Binary mode keeps NUL bytes and "\r\n" as written, which the comparisons rely on. A file that
// cannot be opened reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs one child to its end on a single-threaded runtime.
SystemResult<int> run_child(const std::string& program, const std::vector<std::string>& args,
                      const Injected& injected = {}, std::function<void()> started = {}) {
  asio::io_context context;
  std::optional<SystemResult<int>> outcome;
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        outcome.emplace(co_await run_child_process(program, args, injected, started));
      },
      asio::detached);
  // Returns only once the coroutine has finished, so the references it captured stay valid
  // throughout and outcome is filled by the next line.
  context.run();
  return std::move(*outcome);
}

TEST(ChildProcessWindows, ArgumentsReachTheChildExactly) {
  const auto out = scratch("args");
  const std::vector<std::vector<std::string>> cases = {
      {"plain", "two words", "tab\there"},
      {"say \"hi\"", "\"", "\"\""},
      {"a\\b\\\\c", "back\\\"quote", "two\\\\\"quotes"},
      {"trailing\\", "trailing two\\\\", "\\", "C:\\Program Files\\"},
      {"", "after empty", ""},
      {"Jo\xc3\xa3o \xc3\x9f \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80", "&|<>^%PATH%"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> given = {"args", out.string()};
    given.insert(given.end(), args.begin(), args.end());
    ASSERT_EQ(*run_child(probe(), given), 0);
    std::string expected;
    // Ending each argument with a NUL makes empty ones and boundaries visible: the case "", "after
    // empty", "" is expected as NUL, "after empty", NUL, NUL.
    for (const std::string& arg : args) expected += arg + '\0';
    // As the C runtime split them, then as CommandLineToArgvW did.
    EXPECT_EQ(read_file(out), expected + '\n' + expected);
  }
  std::filesystem::remove(out);
}

TEST(ChildProcessWindows, TheEnvironmentIsInheritedWithTheInjectedVariables) {
  const auto out = scratch("env");
  ::SetEnvironmentVariableW(L"qv_replaced", L"old");
  ::SetEnvironmentVariableW(L"QV_KEPT", L"kept");
  // Windows ignores case in variable names, so QV_REPLACED has to take the place of the inherited
  // qv_replaced and not stand beside it.
  const Injected injected = {{"QV_REPLACED", "new"}, {"QV_SECRET", "s3cr3t Jo\xc3\xa3o"}};
  ASSERT_EQ(*run_child(probe(), {"env", out.string()}, injected), 0);
  ::SetEnvironmentVariableW(L"qv_replaced", nullptr);
  ::SetEnvironmentVariableW(L"QV_KEPT", nullptr);

  std::vector<std::string> lines;
  std::istringstream text(read_file(out));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("QV_KEPT=kept"));
  EXPECT_TRUE(has("QV_REPLACED=new"));
  EXPECT_FALSE(has("qv_replaced=old"));
  EXPECT_TRUE(has("QV_SECRET=s3cr3t Jo\xc3\xa3o"));
  EXPECT_GT(lines.size(), 5u);  // the rest of the environment came along
  std::filesystem::remove(out);
}

TEST(ChildProcessWindows, ExitCodesAndCrashes) {
  // The border is the sign bit: 0x7fffffff still passes unchanged, while 0x80000003 becomes 255.
  // 300 shows that a code is not cut down to one byte.
  const std::pair<const char*, int> cases[] = {
      {"0", 0}, {"3", 3}, {"300", 300}, {"0x7fffffff", 0x7fffffff},
      // NTSTATUS failures and exit(-1) read as negative numbers: each is a failure.
      {"0xC0000005", 255}, {"0xC000013A", 255}, {"0x80000003", 255}, {"0xFFFFFFFF", 255},
  };
  for (const auto& [code, status] : cases) EXPECT_EQ(*run_child(probe(), {"exit", code}), status) << code;
  EXPECT_EQ(exit_status_of(0xC0000005), 255);
}

TEST(ChildProcessWindows, StartedIsCalledOnceTheChildRunsAndNeverWithoutOne) {
  int calls = 0;
  EXPECT_EQ(*run_child(probe(), {"exit", "4"}, {}, [&] { ++calls; }), 4);
  EXPECT_EQ(calls, 1);

  // The program search fails before anything is launched, so the callback is not reached and calls
  // stays at 1.
  auto missing = run_child("quelvar-no-such-program-here", {}, {}, [&] { ++calls; });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, SystemError::Kind::System);
  EXPECT_NE(missing.error().text.find("(os error 2)"), std::string::npos) << missing.error().text;
  EXPECT_EQ(calls, 1);
}

TEST(ChildProcessWindows, WaitingLeavesTheRuntimeFree) {
  asio::io_context context;
  bool ticked_while_running = false;
  bool ended = false;
  // run_child_process takes both by reference and is suspended while the child runs, so they must
  // outlive context.run().
  const std::string program = probe();
  const std::vector<std::string> args = {"exit-after", "500"};
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        co_await run_child_process(program, args, {});
        ended = true;
      },
      asio::detached);
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(context, std::chrono::milliseconds(50));
        co_await timer.async_wait(asio::use_awaitable);
        // Both coroutines share the one thread inside run(). If waiting for the child blocked it,
        // the 50 ms timer could resume only after ended was set, and this would store false.
        ticked_while_running = !ended;
      },
      asio::detached);
  context.run();
  EXPECT_TRUE(ticked_while_running);
  EXPECT_TRUE(ended);
}

TEST(ChildProcessWindows, OnlyTheStandardHandlesAreInherited) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto path = scratch("handle");
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // An inherited handle has the same value in the child, so the number alone is enough for the
  // probe to look it up.
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(file));

  // A plain CreateProcess passes it on: the probe does see inherited handles.
  std::wstring line = L"\"" + std::filesystem::path(probe()).wstring() + L"\" handle " + std::wstring(value.begin(), value.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &created));
  ::WaitForSingleObject(created.hProcess, INFINITE);
  DWORD plain = 0;
  ::GetExitCodeProcess(created.hProcess, &plain);
  ::CloseHandle(created.hThread);
  ::CloseHandle(created.hProcess);
  // The probe answers 1 when it finds the handle and 0 when it does not. Without this check, the 0
  // expected below could also come from a probe that never finds one.
  EXPECT_EQ(plain, 1u);

  EXPECT_EQ(*run_child(probe(), {"handle", value}), 0);
  ::CloseHandle(file);
  std::filesystem::remove(path);
}

TEST(ChildProcessWindows, BatchArgumentsAreQuotedForCmdOrRefused) {
  const auto folder = scratch("batch");
  std::filesystem::create_directories(folder);
  // The space in the name means the script's own path needs quoting as well as its arguments.
  const auto batch = folder / "echo one.bat";
  const auto out = folder / "out.txt";
  // %1 is echoed with whatever quotes cmd.exe was given, so the expected texts below include them.
  // With the redirection in front, an argument ending in a digit cannot be read as a stream
  // number.
  std::ofstream(batch, std::ios::binary) << "@echo off\r\n>\"" << out.string() << "\" echo %1\r\n";

  const std::pair<const char*, const char*> carried[] = {
      {"plain", "plain"}, {"a&b", "\"a&b\""}, {"x|y", "\"x|y\""}, {"^<>", "\"^<>\""}, {"two words", "\"two words\""}};
  for (const auto& [arg, seen] : carried) {
    ASSERT_EQ(*run_child(batch.string(), {arg}), 0) << arg;
    EXPECT_EQ(read_file(out), std::string(seen) + "\r\n") << arg;
  }

  // With the earlier output gone, a file found after the loop would mean that a refused call had
  // still run the script.
  std::filesystem::remove(out);
  // Quotes cannot protect these: cmd.exe expands %PATH% even inside them, a lone quote would end
  // them early, and a line break ends the command.
  for (const char* arg : {"%PATH%", "say \"hi", "one\ntwo"}) {
    auto refused = run_child(batch.string(), {"fine", arg});
    ASSERT_FALSE(refused.ok()) << arg;
    EXPECT_EQ(refused.error().kind, SystemError::Kind::RefusedArgument);
    EXPECT_EQ(refused.error().text, arg);
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  std::filesystem::remove_all(folder);
}

// A batch file that hands its arguments on to a program: each arrives as it was given,
// those ending in backslashes included.
TEST(ChildProcessWindows, ABatchFileForwardsItsArgumentsUnchanged) {
  const auto folder = scratch("forward");
  std::filesystem::create_directories(folder);
  const auto forward = folder / "fwd.cmd";
  const auto out = folder / "out.txt";
  // %* passes on the raw argument text, quotes included, so one quoting has to satisfy cmd.exe
  // first and then the probe's own argument splitting.
  std::ofstream(forward, std::ios::binary) << "@\"" << probe() << "\" %*\r\n";

  const std::vector<std::string> args = {"C:\\out dir\\", "next", "a b\\\\", "plain\\", "x&y\\"};
  std::vector<std::string> given = {"args", out.string()};
  given.insert(given.end(), args.begin(), args.end());
  ASSERT_EQ(*run_child(forward.string(), given), 0);
  std::string expected;
  for (const std::string& arg : args) expected += arg + '\0';
  EXPECT_EQ(read_file(out), expected + '\n' + expected);
  std::filesystem::remove_all(folder);
}

TEST(ChildProcessWindows, ConsoleInterruptsAreTakenOnlyWhileTheChildRuns) {
  // TRUE marks the event as handled, so the default handling does not end the process. FALSE
  // passes it on to the next handler.
  EXPECT_TRUE(take_console_interrupt(CTRL_C_EVENT));
  EXPECT_TRUE(take_console_interrupt(CTRL_BREAK_EVENT));
  EXPECT_FALSE(take_console_interrupt(CTRL_CLOSE_EVENT));
  EXPECT_FALSE(take_console_interrupt(CTRL_SHUTDOWN_EVENT));
  {
    const ConsoleInterruptsTaken taken;
    // Installed: it can be taken off (and is put back).
    EXPECT_TRUE(::SetConsoleCtrlHandler(take_console_interrupt, FALSE));
    // Restores what the guard installed, so that the check after the scope shows the guard's
    // removal and not the one just above.
    ASSERT_TRUE(::SetConsoleCtrlHandler(take_console_interrupt, TRUE));
  }
  // Gone with its guard.
  EXPECT_FALSE(::SetConsoleCtrlHandler(take_console_interrupt, FALSE));

  // A real Ctrl-C, on a console of the probe's own (this test's streams are pipes).
  const SystemResult<int> probed = run_child(probe(), {"interrupt"});
  ASSERT_TRUE(probed.ok());
  if (*probed == 3) GTEST_SKIP() << "no console to send Ctrl-C to";
  EXPECT_EQ(*probed, 0);
}

// The console closing reaches the child as well; the handler returns (and the default
// handling ends quelvar and the job) only once the child has ended.
TEST(ChildProcessWindows, ClosingTheConsoleWaitsForTheChildToEnd) {
  std::wstring line = L"\"" + std::filesystem::path(probe()).wstring() + L"\" exit-after 300";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
  ::CloseHandle(child.hThread);
  {
    const ChildAwaitedOnClose awaited(child.hProcess);
    EXPECT_FALSE(take_console_interrupt(CTRL_CLOSE_EVENT));
    // A zero timeout only asks for the state, so this passes only if the handler call itself
    // lasted until the child had ended.
    EXPECT_EQ(::WaitForSingleObject(child.hProcess, 0), WAIT_OBJECT_0);
  }
  // With no child awaited, the event goes on at once.
  EXPECT_FALSE(take_console_interrupt(CTRL_CLOSE_EVENT));
  DWORD code = 1;
  ::GetExitCodeProcess(child.hProcess, &code);
  EXPECT_EQ(code, 0u);
  ::CloseHandle(child.hProcess);
}

// Reads "<child pid> <grandchild pid>" once the probe has written it.
std::pair<DWORD, DWORD> wait_for_pids(const std::filesystem::path& path) {
  // Up to 3000 tries 10 ms apart, about 30 seconds, after which zeros are returned for the caller
  // to check. A missing file, or one with only the first number, counts as not ready.
  for (int tries = 0; tries < 3000; ++tries) {
    std::istringstream text(read_file(path));
    DWORD child = 0, grandchild = 0;
    if (text >> child >> grandchild) return {child, grandchild};
    ::Sleep(10);
  }
  return {0, 0};
}

TEST(ChildProcessWindows, AKilledQuelvarTakesItsChildButNotTheGrandchild) {
  const auto out = scratch("tie");
  // A leftover file of the same name would hand wait_for_pids the ids of processes from an earlier
  // run.
  std::filesystem::remove(out);
  std::wstring line = L"\"" + std::filesystem::path(probe()).wstring() + L"\" tie \"" + out.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION parent{};
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &parent));
  ::CloseHandle(parent.hThread);
  const auto [child_id, grandchild_id] = wait_for_pids(out);
  ASSERT_NE(child_id, 0u);
  // Opened while the parent still runs: an id can be reused once its process is gone, but a handle
  // keeps naming the same process.
  const HANDLE child = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, child_id);
  const HANDLE grandchild = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, grandchild_id);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(grandchild, nullptr);

  ::TerminateProcess(parent.hProcess, 9);
  ::WaitForSingleObject(parent.hProcess, INFINITE);
  ::CloseHandle(parent.hProcess);
  // The killed parent runs no cleanup of its own; the system closes its handles, and the child's
  // end may follow a little later, hence the ten seconds. The grandchild is then asked without
  // waiting, and a timeout means it is still running.
  EXPECT_EQ(::WaitForSingleObject(child, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(::WaitForSingleObject(grandchild, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // Neither may outlive the test, whatever it found: both hold its output open.
  ::TerminateProcess(child, 0);
  ::TerminateProcess(grandchild, 0);
  ::CloseHandle(grandchild);
  ::CloseHandle(child);
  std::filesystem::remove(out);
}

}  // namespace
}  // namespace quelvar::platform
