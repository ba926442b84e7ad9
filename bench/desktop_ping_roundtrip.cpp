// PING round trips per second through pipes: the benchmark writes one request frame
// to a running quelvar-desktop, waits for the whole answer frame, and repeats. The
// same client runs against a minimal echo process that sends each request frame
// straight back, which is the floor set by pipes and process switches; the last line
// printed is the host's rate as a fraction of the echo's.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "actions.h"
#include "request.h"

extern char** environ;

namespace {

const char* const kHostBinary = QUELVAR_BUILD_DIR "/quelvar-desktop/quelvar-desktop";

struct Peer {
  pid_t pid = -1;
  int to_peer = -1;
  int from_peer = -1;
};

std::string frame(std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string bytes = {static_cast<char>(n), static_cast<char>(n >> 8),
                       static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
  return bytes.append(payload);
}

// Reads from fd until `buffer` holds one whole frame; returns its total size or 0.
std::size_t read_frame(int fd, std::vector<char>& buffer) {
  std::size_t have = 0;
  std::size_t want = 4;
  for (;;) {
    while (have < want) {
      const ssize_t n = read(fd, buffer.data() + have, buffer.size() - have);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return 0;
      }
      have += static_cast<std::size_t>(n);
    }
    if (want > 4) return want;
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
    want = 4 + (p[0] | p[1] << 8 | p[2] << 16 | std::size_t{p[3]} << 24);
    if (buffer.size() < want) buffer.resize(want);
  }
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

Peer start_host() {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  char origin[] = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
  char* argv[] = {const_cast<char*>(kHostBinary), origin, nullptr};
  Peer peer;
  if (posix_spawn(&peer.pid, kHostBinary, &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", kHostBinary);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  peer.to_peer = in[1];
  peer.from_peer = out[0];
  return peer;
}

// The echo reads through an 8 KiB buffer and writes each complete frame back in one
// write, the same pattern of system calls the host uses, with no work in between.
Peer start_echo() {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) std::abort();
  Peer peer;
  peer.pid = fork();
  if (peer.pid == 0) {
    close(in[1]);
    close(out[0]);
    std::vector<char> buffer(8192);
    std::size_t have = 0;
    for (;;) {
      const ssize_t n = read(in[0], buffer.data() + have, buffer.size() - have);
      if (n <= 0) _exit(0);
      have += static_cast<std::size_t>(n);
      while (have >= 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
        const std::size_t size = 4 + (p[0] | p[1] << 8 | p[2] << 16 | std::size_t{p[3]} << 24);
        if (have < size) break;
        if (write(out[1], buffer.data(), size) != static_cast<ssize_t>(size)) _exit(1);
        std::copy(buffer.begin() + size, buffer.begin() + have, buffer.begin());
        have -= size;
      }
    }
  }
  close(in[0]);
  close(out[1]);
  peer.to_peer = in[1];
  peer.from_peer = out[0];
  return peer;
}

void stop(Peer& peer) {
  close(peer.to_peer);
  std::vector<char> rest(4096);
  while (read(peer.from_peer, rest.data(), rest.size()) > 0) {
  }
  close(peer.from_peer);
  waitpid(peer.pid, nullptr, 0);
}

void run_round_trips(benchmark::State& state, Peer peer, std::string_view expected_start) {
  const std::string request = frame(R"({"action":"PING","request_id":"bench"})");
  std::vector<char> buffer(8192);
  // One checked exchange first, so a refusal is never what gets measured.
  if (!write_all(peer.to_peer, request) || read_frame(peer.from_peer, buffer) == 0 ||
      std::string_view(buffer.data() + 4, expected_start.size()) != expected_start) {
    state.SkipWithError("unexpected answer");
    stop(peer);
    return;
  }
  for (auto _ : state) {
    write_all(peer.to_peer, request);
    benchmark::DoNotOptimize(read_frame(peer.from_peer, buffer));
  }
  state.counters["round_trips_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  stop(peer);
}

void BM_PingThroughHost(benchmark::State& state) {
  run_round_trips(state, start_host(), R"({"ok":true,"request_id":"bench","action":"PING")");
}
BENCHMARK(BM_PingThroughHost)->UseRealTime()->MinTime(3.0);

void BM_PingThroughEcho(benchmark::State& state) {
  run_round_trips(state, start_echo(), R"({"action":"PING")");
}
BENCHMARK(BM_PingThroughEcho)->UseRealTime()->MinTime(3.0);

// The host's own share of a round trip: decoding, answering and encoding, no pipes.
void BM_PingInProcess(benchmark::State& state) {
  const std::string payload = R"({"action":"PING","request_id":"bench"})";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
  quelvar_desktop::HostState host;
  host.launch_origin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
  for (auto _ : state) {
    auto request = quelvar_desktop::decode_request(bytes);
    auto answer = quelvar_desktop::encode_response(quelvar_desktop::handle_request(host, *request));
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_PingInProcess);

// Console output as usual, plus the rates kept for the closing comparison.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("round_trips_per_s");
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto host = reporter.rates.find("BM_PingThroughHost/min_time:3.000/real_time");
  const auto echo = reporter.rates.find("BM_PingThroughEcho/min_time:3.000/real_time");
  if (host != reporter.rates.end() && echo != reporter.rates.end()) {
    std::printf("host: %.0f round trips/s, echo: %.0f round trips/s, host/echo = %.2f\n",
                host->second, echo->second, host->second / echo->second);
  }
  return 0;
}
