// Runs the built quelvar-desktop as a browser would: frames on a pipe, answers and the
// error line read back, exit status checked.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "test_streams.h"

// Declared by hand because POSIX leaves this declaration to the program.
extern char** environ;

namespace quelvar_desktop {
namespace {

using testing::frame;
using testing::le32;

// An exit_status of -1 marks a run that never started, since a real one gives 0 or more.
struct HostRun {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Reads until each writer has closed its end. An interrupted read is retried; another error ends
// the loop and returns what was read so far.
std::string read_all(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// Starts the host with `args`, writes `input` in a single write and closes it.
HostRun run_host(const std::string& input, std::vector<std::string> args,
                 const std::string& allow_list = "", bool close_output_first = false) {
  // In each pair, index 0 is the read end and index 1 the write end.
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    // An inherited allow-list is dropped, so the outcome doesn't depend on the environment the
    // tests run in.
    if (!std::string_view(*e).starts_with("QUELVAR_NATIVE_ALLOWED_ORIGINS=")) env_strings.emplace_back(*e);
  }
  // An empty allow_list leaves the variable unset; this helper cannot set it to an empty value.
  if (!allow_list.empty()) env_strings.push_back("QUELVAR_NATIVE_ALLOWED_ORIGINS=" + allow_list);
  std::vector<char*> envp;
  // The pointers lead into env_strings, so that vector must be complete before this loop: a later
  // push_back could move the strings. The same holds for args and argv below.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  args.insert(args.begin(), QUELVAR_DESKTOP_BINARY);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // These closes run in the child after the dup2 actions above, in the order added. Closing in[1]
  // matters most: a child holding a write end of its own input would never see that input end.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  pid_t pid;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up the child's ends. If it kept out[1] or err[1], read_all would wait for
  // ever, as the pipe would still have a writer.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) return {};

  // Done before any input is sent, so the host's first answer is certain to find no reader,
  // whatever the timing.
  if (close_output_first) close(out[0]);
  // Inputs stay far below the pipe's capacity, so one write never blocks.
  if (!input.empty()) {
    EXPECT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
  }
  // The end of input is what lets the request loop finish, so it must come before the reads below.
  close(in[1]);

  HostRun run;
  if (!close_output_first) {
    run.out = read_all(out[0]);
    close(out[0]);
  }
  // Read only after the output has ended, which relies on the error text fitting into its pipe.
  run.err = read_all(err[0]);
  close(err[0]);
  int status = 0;
  // Waiting comes after both pipes are drained; a child blocked on a full pipe would otherwise
  // never exit.
  waitpid(pid, &status, 0);
  // Death by signal is mapped as shells do it: SIGPIPE, number 13, becomes 141 and can't be
  // confused with the host's own status 1.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

const std::vector<std::string> kChromeArgs = {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"};

TEST(HostProcess, SeveralFramesInOneWriteAreAnsweredInOrder) {
  const HostRun run =
      run_host(frame(R"({"action":"PING","request_id":"a"})") +
                   frame(R"({"action":"VAULT_STATUS","request_id":"b"})") +
                   frame(R"(["LOCK_NOW","c"])"),
               kChromeArgs);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  const std::string capabilities =
      R"("capabilities":["DPOP_P256","FIDO2_CTAP2","ML_KEM_768","ML_DSA_65","DEVICE_APPROVAL_SAS","SSO_RS256"])";
  const std::string flags =
      R"("host_version":"0.1.0","biometric_available":true,"fido2_hid_bridge_ready":true,"vault_locked":true,)";
  // frame() adds the length prefix to each expected answer, so lengths and payloads are compared
  // byte for byte. The first message contains a parenthesis followed by a quote, which would close
  // a plain raw string, hence the x delimiter.
  EXPECT_EQ(run.out,
            frame(R"({"ok":true,"request_id":"a","action":"PING",)" + flags + capabilities +
                  R"x(,"message":"QUELVAR Native Host ativo (IPC binário 32-bit LE validado)"})x") +
                frame(R"({"ok":true,"request_id":"b","action":"VAULT_STATUS",)" + flags +
                      capabilities + R"(,"message":"Cofre desktop bloqueado em RAM"})") +
                frame(R"({"ok":true,"request_id":"c","action":"LOCK_NOW",)" + flags + capabilities +
                      R"(,"message":"Chaves e cofre do processo nativo zeroizados com sucesso"})"));
}

TEST(HostProcess, EndOfInputAndFatalErrors) {
  struct Case {
    const char* name;
    std::string input;
    int exit_status;
    int answers;  // 0 or 1
    std::string err;
  };
  const std::string ping = frame(R"({"action":"PING"})");
  // Input ending before a whole length prefix has arrived, even after three bytes, is a normal end
  // with status 0. Once a length is announced, a missing payload is an error. In the NUL case the
  // first object is 17 characters long, which puts the NUL at column 18.
  const Case cases[] = {
      {"empty input", "", 0, 0, ""},
      {"three bytes", std::string("\x10\x00\x00", 3), 0, 0, ""},
      {"length zero", le32(0), 1, 0, "Error: FrameTooLarge\n"},
      {"length above 1 MiB", le32(1'048'577) + "{}", 1, 0, "Error: FrameTooLarge\n"},
      {"payload cut short", le32(10) + "12345", 1, 0,
       "Error: Io(\"entrada terminou dentro de um frame: 10 bytes anunciados, 5 recebidos\")\n"},
      {"answer, then not JSON", ping + frame("{oops"), 1, 1,
       "Error: Serialization(\"expected a member name or `}`, found `o` at line 1 column 2\")\n"},
      {"answer, then a request with a second one after a NUL",
       ping + frame(std::string(R"({"action":"PING"})") + '\0' + R"({"action":"LOCK_NOW"})"), 1, 1,
       "Error: Serialization(\"NUL byte in JSON text at line 1 column 18\")\n"},
      {"answer, then a request after a byte-order mark", ping + frame("\xEF\xBB\xBF" R"({"action":"PING"})"),
       1, 1, "Error: Serialization(\"a byte-order mark is not JSON at line 1 column 1\")\n"},
      {"answer, then action given twice", ping + frame(R"({"action":"PING","action":"PING"})"), 1,
       1, "Error: Serialization(\"duplicate member `action`\")\n"},
  };
  for (const Case& c : cases) {
    const HostRun run = run_host(c.input, kChromeArgs);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    if (c.answers == 0) {
      EXPECT_EQ(run.out, "") << c.name;
    } else {
      // Exactly the one answer to the PING that came before the fault.
      ASSERT_GT(run.out.size(), 4u) << c.name;
      // A prefix equal to the remaining size proves there is one frame and nothing behind it.
      EXPECT_EQ(run.out.substr(0, 4), le32(static_cast<std::uint32_t>(run.out.size() - 4)));
      EXPECT_TRUE(run.out.substr(4).starts_with(R"({"ok":true,"request_id":"","action":"PING")"))
          << c.name;
    }
  }
}

TEST(HostProcess, ClosedOutputIsAFatalIoErrorNotADeathBySignal) {
  const HostRun run = run_host(frame(R"({"action":"PING"})"), kChromeArgs, "", true);
  // Status 1 shows that the failed write came back as an error; a kill by SIGPIPE would give 141.
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "Error: Io(\"Broken pipe (os error 32)\")\n");
}

TEST(HostProcess, OriginComesFromTheCommandLineAndTheAllowListFromTheEnvironment) {
  const std::string ping = frame(R"({"action":"PING"})");
  // The spaces around the first entry check that entries are trimmed before the comparison.
  const HostRun listed = run_host(ping, kChromeArgs,
                                  " chrome-extension://abcdefghijklmnopabcdefghijklmnop ,moz-extension://x");
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_TRUE(listed.out.substr(4).starts_with(R"({"ok":true,)"));

  const HostRun unlisted = run_host(ping, kChromeArgs, "moz-extension://x");
  // A refused origin is answered like a normal request and leaves the exit status at 0.
  EXPECT_EQ(unlisted.exit_status, 0);
  EXPECT_TRUE(unlisted.out.ends_with(
      R"("message":"Origem de extensão não autorizada para Native Messaging: chrome-extension://abcdefghijklmnopabcdefghijklmnop"})"));

  // Neither argument looks like an extension origin. Without an allow-list the request is still
  // refused, with a placeholder where the origin would stand.
  const HostRun no_origin = run_host(ping, {"/path/to/firefox/manifest.json", "quelvar@example"});
  EXPECT_TRUE(no_origin.out.ends_with(
      R"("message":"Origem de extensão não autorizada para Native Messaging: <missing_origin>"})"));
}

}  // namespace
}  // namespace quelvar_desktop
