// Start-up cost of the quelvar process: spawns `quelvar --version` and `quelvar --help`
// many times and prints the median wall time per run.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

double run_once(const std::string& binary, const char* argument) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = binary;
  std::string arg = argument;
  char* argv[] = {program.data(), arg.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ) != 0) std::exit(1);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : QUELVAR_BUILD_DIR "/quelvar-cli/quelvar";
  const int runs = argc > 2 ? std::atoi(argv[2]) : 300;
  for (const char* argument : {"--version", "--help"}) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) run_once(binary, argument);  // warm the page cache
    for (int i = 0; i < runs; ++i) times.push_back(run_once(binary, argument));
    std::sort(times.begin(), times.end());
    std::printf("quelvar %-9s median %.2f ms per process (min %.2f, p90 %.2f, %d runs)\n", argument,
                times[times.size() / 2], times.front(), times[times.size() * 9 / 10], runs);
  }
}
