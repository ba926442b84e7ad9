// The price of signing every request: one DPoP proof (a fresh identifier, the claims,
// an Ed25519 signature, base64url) as each authenticated request makes it. An audit
// makes one per range request, so this times the part of an audit that a plain
// download of the same ranges does not pay.

#include <benchmark/benchmark.h>

#include <string>

#include "api/dpop_proof.h"
#include "crypto/random.h"

namespace {

void BM_DpopProofWithToken(benchmark::State& state) {
  const quelvar::foundation::SecretBuffer seed = quelvar::random_secret(32);
  const std::string url = "http://127.0.0.1:8080/v1/security/hibp-range/ABCDE";
  const std::string token(600, 't');
  for (auto _ : state) {
    auto proof = quelvar::make_dpop_proof(seed.span(), "GET", url, token);
    benchmark::DoNotOptimize(proof);
  }
}
BENCHMARK(BM_DpopProofWithToken);

// The same inside a keeping, as audit signs its range requests: the device key is
// expanded once for all of them.
void BM_DpopProofWithTokenKeyKept(benchmark::State& state) {
  const quelvar::foundation::SecretBuffer seed = quelvar::random_secret(32);
  const std::string url = "http://127.0.0.1:8080/v1/security/hibp-range/ABCDE";
  const std::string token(600, 't');
  const quelvar::DpopKeyKeeping keeping;
  for (auto _ : state) {
    auto proof = quelvar::make_dpop_proof(seed.span(), "GET", url, token);
    benchmark::DoNotOptimize(proof);
  }
}
BENCHMARK(BM_DpopProofWithTokenKeyKept);

}  // namespace

BENCHMARK_MAIN();
