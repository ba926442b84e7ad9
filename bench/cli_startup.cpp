// Start-up cost of the quelvar process: spawns `quelvar --version` and `quelvar --help`
// many times, each run followed by one of /bin/true (the cost of any process at all on
// this machine, timed in the same moments so that a busy machine weighs on both alike),
// and prints the median wall times and their ratio.
//
// Usage: cli_startup [QUELVAR_BINARY] [RUNS]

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

struct Summary {
  double median, least, p90;
};

Summary summarize(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front(), times[times.size() * 9 / 10]};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : QUELVAR_BUILD_DIR "/quelvar-cli/quelvar";
  const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 300);
  const std::string baseline = "/bin/true";
  for (const char* argument : {"--version", "--help"}) {
    std::vector<double> times, baseline_times;
    for (int i = 0; i < 5; ++i) {  // warm the page cache
      run_once(binary, argument);
      run_once(baseline, argument);
    }
    for (int i = 0; i < runs; ++i) {
      times.push_back(run_once(binary, argument));
      baseline_times.push_back(run_once(baseline, argument));
    }
    const Summary quelvar = summarize(times);
    const Summary base = summarize(baseline_times);
    std::printf("quelvar %-9s median %.2f ms per process (min %.2f, p90 %.2f, %d runs); /bin/true median %.2f ms "
                "(min %.2f); ratio %.2f median, %.2f min\n",
                argument, quelvar.median, quelvar.least, quelvar.p90, runs, base.median, base.least,
                quelvar.median / base.median, quelvar.least / base.least);
  }
}
