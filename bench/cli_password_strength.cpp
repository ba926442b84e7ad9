// Throughput of score_password: the audit scores every stored password, so this is
// the per-item cost of the offline part of an audit.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "audit/password_strength.h"

namespace {

// A mix like a real vault's: short weak ones, generated ones, passphrases, a few
// with common entries, and one long multi-byte note-like password.
std::vector<std::string> sample_passwords() {
  return {"hunter2",
          "Senha123!",
          "correct horse battery staple",
          "aB3$cD4%eF5&gH6*",
          "q8#Vt!2mZp@L0xR$wN7^",
          "Monkey-Business-2024",
          "ilovebrasil",
          std::string(64, 'x'),
          "p\xc3\xa1ssw\xc3\xb3rd-\xc3\xa7\xc3\xa3o-longa-demais-para-lembrar-9"};
}

void BM_ScorePasswordMix(benchmark::State& state) {
  const auto passwords = sample_passwords();
  std::size_t bytes = 0;
  for (const auto& p : passwords) bytes += p.size();
  for (auto _ : state) {
    for (const auto& p : passwords) benchmark::DoNotOptimize(quelvar::score_password(p));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * passwords.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ScorePasswordMix);

// Scaling with length: the classes, the repeat count and the 14 substring searches
// are all linear in the password.
void BM_ScorePasswordLength(benchmark::State& state) {
  std::string password;
  for (int i = 0; password.size() < static_cast<std::size_t>(state.range(0)); ++i)
    password += static_cast<char>('!' + (i * 7) % 90);
  for (auto _ : state) benchmark::DoNotOptimize(quelvar::score_password(password));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * password.size()));
}
BENCHMARK(BM_ScorePasswordLength)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
