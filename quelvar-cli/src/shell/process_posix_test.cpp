// Runs the built quelvar binary as a user would and checks what reaches the terminal.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/help_text.h"
#include "state/test_folder.h"

extern char** environ;

namespace quelvar {
namespace {

struct Outcome {
  // Stays -1 unless the child exits by itself, so a child killed by a signal matches no expected
  // exit status.
  int status = -1;
  std::string out;
  std::string err;
};

// Reads to end of file and closes fd. The end comes only once every write end of the pipe is
// closed, the caller's own copy included.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// Output is small, so reading stdout fully before stderr cannot deadlock.
Outcome run_quelvar(std::vector<std::string> args, std::vector<std::string> env = {}) {
  int out[2], err[2];
  EXPECT_EQ(::pipe(out), 0);
  EXPECT_EQ(::pipe(err), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The program name goes in before any pointer is taken: inserting moves the strings, and a short
  // string keeps its characters inside the object, so earlier data() pointers would dangle.
  args.insert(args.begin(), QUELVAR_BINARY);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child gets just the variables listed in env and inherits none from the test process, so
  // the developer's own settings cannot change a result.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  // posix_spawn returns the error number itself, 0 for success, and takes QUELVAR_BINARY as a path
  // without searching PATH.
  EXPECT_EQ(posix_spawn(&pid, QUELVAR_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  Outcome outcome;
  // Both pipes are drained before waitpid, since a child blocked on a full pipe would never exit.
  outcome.out = drain(out[0]);
  outcome.err = drain(err[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return outcome;
}

TEST(Process, HelpAndVersion) {
  // The first list is spelled out as a vector to fix the element type for the braces after it. The
  // last one shows that an extra argument after -h does not turn help into an error.
  for (const auto& args : {std::vector<std::string>{}, {"help"}, {"-h", "x"}}) {
    const auto run = run_quelvar(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string(kHelpText) + "\n");
    // The comparison above uses the constant itself and would pass after any edit to it; this
    // count, which includes the final newline, is what notices a change of length.
    EXPECT_EQ(run.out.size(), 1834u);
    EXPECT_EQ(run.err, "");
  }
  const auto version = run_quelvar({"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quelvar 0.1.0\n");
}

// libcurl and libcrypto are opened by the first command that needs them: a command that
// sends nothing and decrypts nothing starts without them. The loader's own trace
// (LD_DEBUG=files, on standard error) names every library it opens.
TEST(Process, CommandsThatSendNothingOpenNeitherCurlNorCrypto) {
  testing::TestFolder folder;
  const std::string key = (folder / "device.key").string();
  const std::string session = (folder / "session.qvcs1").string();
  // Exit statuses are not checked here, so the unknown command belongs in the list too. The file
  // paths are given outright because the child's environment holds nothing but LD_DEBUG.
  const std::vector<std::vector<std::string>> commands = {
      {"--version"}, {"--help"}, {"frobnicate"}, {"device", "init", "--device-key-file", key},
      {"lock", "--session-file", session}};
  for (const auto& command : commands) {
    const auto run = run_quelvar(command, {"LD_DEBUG=files"});
    // Proves that the trace was really written; without it, the two searches below would also pass
    // on an empty trace.
    EXPECT_NE(run.err.find("file=libc.so.6"), std::string::npos) << command[0] << ": no trace\n" << run.err;
    EXPECT_EQ(run.err.find("libcurl.so"), std::string::npos) << command[0];
    EXPECT_EQ(run.err.find("libcrypto.so"), std::string::npos) << command[0];
  }
}

TEST(Process, ParseFailureExitsTwoWithOneLine) {
  const auto run = run_quelvar({"frobnicate"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "[quelvar-cli] Erro de uso/argumentos: Comando desconhecido: 'frobnicate'. Use --help.\n");
}

TEST(Process, RunFailureExitsOne) {
  testing::TestFolder folder;
  // A fresh folder as configuration home guarantees that there is no session, and makes the
  // default path in the message predictable.
  const std::string home = "XDG_CONFIG_HOME=" + folder.path().string();
  const auto run = run_quelvar({"status"}, {home, "QUELVAR_SESSION_KEY=s"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "[quelvar-cli] Erro de configuração local: Sessão não encontrada em '" + folder.path().string() +
                         "/quelvar/session.qvcs1'. Execute 'quelvar login' primeiro.\n");

  // A folder stands where the key file should be. The arguments parse, so the status is 1 and not
  // the 2 of a usage error.
  const auto device = run_quelvar({"device", "init", "--device-key-file", folder.path().string()});
  EXPECT_EQ(device.status, 1);
  EXPECT_EQ(device.err, "[quelvar-cli] Erro de configuração local: Chave de dispositivo não encontrada em '" +
                            folder.path().string() + "'. Execute 'quelvar device init'.\n");
}

TEST(Process, DeviceInitAndLockPrintSortedJson) {
  testing::TestFolder folder;
  const std::string key = (folder / "k/device.key").string();
  const auto first = run_quelvar({"device", "init", "--device-key-file", key});
  ASSERT_EQ(first.status, 0) << first.err;
  // rfind with position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(first.out.rfind("{\n  \"created\": true,\n  \"device_key_file\": \"" + key +
                                "\",\n  \"device_public_key_hex\": \"",
                            0),
            0u);
  // After the position of the name come its 21 characters, 4 for the quote, colon, space and
  // quote, 64 hex digits of a 32-byte key, and 4 for the closing quote, newline, brace and
  // newline.
  EXPECT_EQ(first.out.size(), first.out.find("device_public_key_hex") + 21 + 4 + 64 + 4);
  const auto again = run_quelvar({"device", "init", "--device-key-file", key});
  // The last 70 characters hold all 64 digits and the 4 after them, so a second init must show the
  // same key and not make a new one.
  EXPECT_EQ(again.out.substr(again.out.size() - 70), first.out.substr(first.out.size() - 70));

  const std::string session = (folder / "session.qvcs1").string();
  // The content is no valid session and no session key is given: lock has to work without
  // decrypting the file.
  testing::TestFolder::write(session, "anything");
  const auto lock = run_quelvar({"lock", "--session-file", session});
  EXPECT_EQ(lock.out, "{\n  \"locked\": true,\n  \"session_file\": \"" + session +
                          "\",\n  \"wiped_existing_session\": true\n}\n");
  const auto relock = run_quelvar({"lock", "--session-file", session});
  EXPECT_EQ(relock.status, 0);
  EXPECT_NE(relock.out.find("\"wiped_existing_session\": false"), std::string::npos);
}

// Since lock overwrites the file before removing it, following the link would destroy a file that
// is not a session; the command must refuse and leave the content as it was.
TEST(Process, LockThroughALinkLeavesItsTargetUntouched) {
  testing::TestFolder folder;
  const std::string target = (folder / "notes.txt").string();
  const std::string link = (folder / "session.qvcs1").string();
  testing::TestFolder::write(target, "keep me");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const auto lock = run_quelvar({"lock", "--session-file", link});
  EXPECT_EQ(lock.status, 1);
  EXPECT_EQ(lock.out, "");
  EXPECT_EQ(lock.err, "[quelvar-cli] Erro de configuração local: Caminho '" + link +
                          "' não é um arquivo regular (links simbólicos e arquivos especiais são recusados)\n");
  EXPECT_EQ(testing::TestFolder::read(target), "keep me");
}

}  // namespace
}  // namespace quelvar
