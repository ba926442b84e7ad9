#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <thread>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/child_launch_posix.h"
#include "platform/inherited_descriptors.h"
#include "platform/signal_handover_posix.h"

namespace quelvar::platform {
namespace {

using Injected = std::vector<ChildVariable>;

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
  context.run();
  return std::move(*outcome);
}

// A path for a child to write to, unique to this test process.
std::filesystem::path scratch(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("quelvar_child_" + name + "_" + std::to_string(::getpid()));
}

// Sends signals to this very process once the child has written its ready file.
std::thread signal_when_ready(const std::filesystem::path& ready, std::vector<int> signals) {
  return std::thread([ready, signals] {
    while (!std::filesystem::exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const int signal_number : signals) ::kill(::getpid(), signal_number);
  });
}

void* handler_of(int signal_number) {
  struct sigaction current {};
  ::sigaction(signal_number, nullptr, &current);
  return reinterpret_cast<void*>(current.sa_handler);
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
  const Injected injected = {{"QV_CHILD_REPLACED", "new value"}, {"QV_CHILD_SECRET", "s3cr3t 'quoted' $HOME"}};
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
  EXPECT_EQ(missing.error().kind, SystemError::Kind::System);
  EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");

  auto directory = run_child("/", {});
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().kind, SystemError::Kind::System);
  EXPECT_EQ(directory.error().text, "Permission denied (os error 13)");
}

TEST(ChildProcess, TheProgramIsSearchedForAsExecvpDoes) {
  const char* saved = std::getenv("PATH");
  const std::string path = saved != nullptr ? saved : "";
  struct Case {
    const char* path;  // nullptr: unset
    const char* program;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {"/a:/b", "tool", {"/a/tool", "/b/tool"}},
      {"/a::/b:", "tool", {"/a/tool", "tool", "/b/tool", "tool"}},  // empty folder: the current one
      {"", "tool", {"tool"}},
      {nullptr, "tool", {"/bin/tool", "/usr/bin/tool"}},
      {"/a", "./tool", {"./tool"}},
      {"/a", "sub/tool", {"sub/tool"}},
      {"/a", "", {}},
  };
  for (const Case& c : cases) {
    if (c.path != nullptr) ::setenv("PATH", c.path, 1);
    else ::unsetenv("PATH");
    EXPECT_EQ(program_candidates(c.program), c.candidates) << (c.path ? c.path : "(unset)") << " " << c.program;
  }
  ::setenv("PATH", path.c_str(), 1);
}

TEST(ChildProcess, AFolderOfPathThatRefusesIsPassedOver) {
  // A file that may not be executed early on PATH does not hide a program further on;
  // when nothing else is found, the refusal is the error.
  const auto folder = scratch("path");
  std::filesystem::create_directories(folder / "refused");
  std::filesystem::create_directories(folder / "runs");
  for (const char* name : {"refused/qv-tool", "runs/qv-tool"}) {
    std::ofstream(folder / name) << "#!/bin/sh\nexit 7\n";
  }
  std::filesystem::permissions(folder / "runs/qv-tool", std::filesystem::perms::owner_all);
  const char* saved = std::getenv("PATH");
  const std::string path = saved != nullptr ? saved : "";
  ::setenv("PATH", ((folder / "refused").string() + ":" + (folder / "runs").string()).c_str(), 1);
  const auto found = run_child("qv-tool", {});
  ::setenv("PATH", (folder / "refused").string().c_str(), 1);
  const auto refused = run_child("qv-tool", {});
  ::setenv("PATH", path.c_str(), 1);
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, 7);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "Permission denied (os error 13)");
}

TEST(ChildProcess, WaitingLeavesTheRuntimeFree) {
  // One worker thread: a timer due while the child runs must still fire first.
  asio::io_context context;
  std::vector<std::string> order;
  asio::co_spawn(
      context,
      [&order]() -> asio::awaitable<void> {
        const std::vector<std::string> args = {"0.3"};  // named: gcc 12 mishandles braced temporaries here
        const Injected none;
        auto status = co_await run_child_process("sleep", args, none);
        order.push_back(status.ok() ? std::string("child") : std::string("child failed"));
      },
      asio::detached);
  asio::steady_timer timer(context, std::chrono::milliseconds(50));
  timer.async_wait([&order](std::error_code) { order.push_back("timer"); });
  context.run();
  EXPECT_EQ(order, (std::vector<std::string>{"timer", "child"}));
}

TEST(ChildProcess, TerminationSignalsArePassedOnAndTheChildsStatusReturned) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    const auto ready = scratch("term_ready");
    std::filesystem::remove(ready);
    // The child decides what the signal means: here, exit with 7.
    const std::string script = "trap 'exit 7' " + std::to_string(signal_number) +
                               "; : > \"$1\"; while :; do sleep 0.05; done";
    std::thread sender = signal_when_ready(ready, {signal_number});
    const auto status = run_child("sh", {"-c", script, "sh", ready.string()});
    sender.join();
    ASSERT_TRUE(status.ok()) << status.error().text;
    EXPECT_EQ(*status, 7) << signal_number;
    EXPECT_EQ(handler_of(signal_number), reinterpret_cast<void*>(SIG_DFL));
    std::filesystem::remove(ready);
  }
}

TEST(ChildProcess, InterruptAndQuitAreLeftToTheChild) {
  // Sent to quelvar alone, they end nothing: the child finishes and its code counts.
  const auto ready = scratch("int_ready");
  std::filesystem::remove(ready);
  std::thread sender = signal_when_ready(ready, {SIGINT, SIGQUIT});
  const auto status = run_child("sh", {"-c", ": > \"$1\"; sleep 0.3; exit 5", "sh", ready.string()});
  sender.join();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(*status, 5);
  EXPECT_EQ(handler_of(SIGINT), reinterpret_cast<void*>(SIG_DFL));
  EXPECT_EQ(handler_of(SIGQUIT), reinterpret_cast<void*>(SIG_DFL));
  std::filesystem::remove(ready);

  // The child itself starts with them at their default.
  EXPECT_EQ(*run_child("sh", {"-c", "kill -INT $$; exit 4"}), 128 + SIGINT);
}

TEST(ChildProcess, ASignalIgnoredBeforehandStaysIgnoredForTheChild) {
  // As under nohup: quelvar and its child both keep ignoring SIGHUP.
  ::signal(SIGHUP, SIG_IGN);
  EXPECT_EQ(*run_child("sh", {"-c", "kill -HUP $$; exit 4"}), 4);
  EXPECT_EQ(handler_of(SIGHUP), reinterpret_cast<void*>(SIG_IGN));
  ::signal(SIGHUP, SIG_DFL);
}

TEST(ChildProcess, AnIgnoredChildSignalStillGivesTheChildsStatus) {
  // As some supervisors leave it: the kernel would reap the child by itself.
  ::signal(SIGCHLD, SIG_IGN);
  const auto status = run_child("sh", {"-c", "exit 3"});
  EXPECT_EQ(handler_of(SIGCHLD), reinterpret_cast<void*>(SIG_IGN));
  ::signal(SIGCHLD, SIG_DFL);
  ASSERT_TRUE(status.ok()) << status.error().text;
  EXPECT_EQ(*status, 3);
}

TEST(PendingSignals, EachDistinctSignalOnceInTheOrderItCame) {
  static std::vector<int> sent;
  const auto send = [](int signal_number) { sent.push_back(signal_number); };
  PendingSignals pending;
  pending.keep(SIGHUP);
  pending.keep(SIGTERM);
  pending.keep(SIGHUP);
  pending.pass_on(send);
  EXPECT_EQ(sent, (std::vector<int>{SIGHUP, SIGTERM}));
  pending.pass_on(send);  // nothing new
  pending.keep(SIGINT);
  pending.pass_on(send);
  EXPECT_EQ(sent, (std::vector<int>{SIGHUP, SIGTERM, SIGINT}));
  pending.clear();
  pending.keep(SIGTERM);
  pending.pass_on(send);
  EXPECT_EQ(sent.back(), SIGTERM);
  EXPECT_EQ(sent.size(), 4u);
}

TEST(SignalHandover, SignalsThatCameBeforeTheChildReachItWhenItExists) {
  const auto ready = scratch("early_ready");
  const auto seen = scratch("early_seen");
  std::filesystem::remove(ready);
  std::filesystem::remove(seen);
  const SignalHandover handover;
  // No child yet: both are kept, and this process carries on.
  ::raise(SIGHUP);
  ::raise(SIGTERM);
  const std::string script =
      "n=0; trap 'echo HUP >> \"$2\"; n=$((n+1))' HUP; trap 'echo TERM >> \"$2\"; n=$((n+1))' TERM; "
      ": > \"$1\"; i=0; while [ $n -lt 2 ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; exit $n";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("sh", "sh", "-c", script.c_str(), "sh", ready.c_str(), seen.c_str(), nullptr);
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  while (!std::filesystem::exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  SignalHandover::child_started(pid);
  int status = 0;
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  SignalHandover::child_ended();
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // Both arrived; which one the shell ran first is up to the kernel.
  const std::string lines = read_file(seen);
  EXPECT_NE(lines.find("HUP\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("TERM\n"), std::string::npos) << lines;
  std::filesystem::remove(ready);
  std::filesystem::remove(seen);
}

TEST(ChildProcess, StartedIsCalledWhileTheChildRuns) {
  const auto ready = scratch("started_ready");
  std::filesystem::remove(ready);
  bool child_was_running = false;
  const auto status = run_child("sh", {"-c", "sleep 0.2; : > \"$1\"", "sh", ready.string()}, {},
                                [&] { child_was_running = !std::filesystem::exists(ready); });
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(child_was_running);
  std::filesystem::remove(ready);
}

TEST(ChildProcess, TheChildGetsOnlyTheInheritedDescriptors) {
  int inherited[2], reused[2], ours[2];
  ASSERT_EQ(::pipe(inherited), 0);
  ASSERT_EQ(::pipe(reused), 0);
  note_inherited_descriptors();
  // Closed and opened again under the same number: now a descriptor of ours.
  const int null = ::open("/dev/null", O_RDONLY);
  ASSERT_EQ(::dup2(null, reused[0]), reused[0]);
  ::close(null);
  ASSERT_EQ(::pipe(ours), 0);

  const auto listing = scratch("fds");
  // ls reads the shell's table, which is what the child received.
  EXPECT_EQ(*run_child("sh", {"-c", "ls /proc/$$/fd > \"$1\"", "sh", listing.string()}), 0);
  std::set<int> seen;
  std::istringstream lines(read_file(listing));
  for (int descriptor; lines >> descriptor;) seen.insert(descriptor);
  EXPECT_TRUE(seen.contains(inherited[0]) && seen.contains(inherited[1]));
  EXPECT_TRUE(seen.contains(reused[1]));
  EXPECT_FALSE(seen.contains(reused[0]));
  EXPECT_FALSE(seen.contains(ours[0]) || seen.contains(ours[1]));
  // Inherited descriptors are left exactly as they were; ours too, as the child
  // closes them itself.
  EXPECT_EQ(::fcntl(inherited[0], F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(::fcntl(ours[0], F_GETFD) & FD_CLOEXEC, 0);
  std::filesystem::remove(listing);
  for (const int descriptor : {inherited[0], inherited[1], reused[0], reused[1], ours[0], ours[1]}) ::close(descriptor);
}

}  // namespace
}  // namespace quelvar::platform
