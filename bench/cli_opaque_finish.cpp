// The local cost of a login: the OPAQUE finish step (OPRF finalize, Argon2id with
// 64 MiB / 3 passes / 2 lanes on 2 threads, envelope recovery, 3DH, KE3) in the same
// run as a bare libargon2 call with the same parameters (the library's own heap
// allocation, no callbacks). The finish step maps its working memory with huge pages
// (crypto/argon2id.cpp), which the bare call does not. For reference, libsodium's
// Argon2id with the same memory and passes: it has one lane only, so half its time is
// what two perfectly parallel lanes of its vectorised code would take.
//
// The finish step replays one recorded login (the product-configuration vector), so
// every iteration takes the full successful path. Wall time is reported, as Argon2id
// runs on two threads; the machine may be shared, so compare the minimum as well as
// the median of several repetitions (--benchmark_repetitions=5).

#include <argon2.h>
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/opaque_client.h"
#include "crypto/codec.h"

namespace {

using namespace quelvar;

constexpr std::uint32_t kMemoryKib = 65536;
constexpr std::uint32_t kPasses = 3;
constexpr std::uint32_t kLanes = 2;
constexpr std::size_t kOutput = 64;

struct RecordedLogin {
  std::string password;
  Bytes blind, client_nonce, keyshare_seed, ke2;
};

const RecordedLogin& recorded_login() {
  static const RecordedLogin login = [] {
    std::ifstream file(QUELVAR_SOURCE_DIR "/quelvar-cli/testdata/vectors/opaque_product_login.json");
    std::stringstream text;
    text << file.rdbuf();
    const auto v = nlohmann::json::parse(text.str(), nullptr, false);
    if (v.is_discarded()) {
      std::fprintf(stderr, "cannot read opaque_product_login.json\n");
      std::exit(1);
    }
    const auto& in = v.at("inputs");
    const auto bytes = [&](const char* key) { return *hex_decode(in.at(key).get<std::string>()); };
    return RecordedLogin{in.at("password_utf8"), bytes("blind"), bytes("client_nonce"),
                         bytes("client_keyshare_seed"), bytes("KE2")};
  }();
  return login;
}

void BM_OpaqueFinish(benchmark::State& state) {
  const RecordedLogin& login = recorded_login();
  for (auto _ : state) {
    state.PauseTiming();
    auto start = start_opaque_login(as_bytes(login.password),
                                    {foundation::SecretBuffer(login.blind), foundation::SecretBuffer(login.client_nonce),
                                     foundation::SecretBuffer(login.keyshare_seed)});
    state.ResumeTiming();
    auto finished = opaque_login_finish(std::move(*start), login.ke2);
    if (!finished.ok()) {
      state.SkipWithError("finish step failed");
      break;
    }
    benchmark::DoNotOptimize(finished->ke3.data());
  }
}

void BM_BareLibargon2(benchmark::State& state) {
  std::array<std::uint8_t, 64> input{1};
  const std::array<std::uint8_t, 16> salt{};
  std::array<std::uint8_t, kOutput> out{};
  for (auto _ : state) {
    // argon2id_hash_raw runs as many threads as lanes.
    if (argon2id_hash_raw(kPasses, kMemoryKib, kLanes, input.data(), input.size(), salt.data(), salt.size(),
                          out.data(), out.size()) != ARGON2_OK) {
      state.SkipWithError("argon2id_hash_raw failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_LibsodiumSingleLane(benchmark::State& state) {
  if (sodium_init() < 0) {
    state.SkipWithError("sodium_init failed");
    return;
  }
  std::array<char, 64> input{1};
  const std::array<std::uint8_t, crypto_pwhash_SALTBYTES> salt{};
  std::array<std::uint8_t, kOutput> out{};
  for (auto _ : state) {
    if (crypto_pwhash(out.data(), out.size(), input.data(), input.size(), salt.data(), kPasses,
                      std::size_t{kMemoryKib} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) {
      state.SkipWithError("crypto_pwhash failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
}

double minimum(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

}  // namespace

BENCHMARK(BM_OpaqueFinish)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0)->ComputeStatistics("min", minimum);
BENCHMARK(BM_BareLibargon2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0)->ComputeStatistics("min", minimum);
BENCHMARK(BM_LibsodiumSingleLane)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->ComputeStatistics("min", minimum);

BENCHMARK_MAIN();
