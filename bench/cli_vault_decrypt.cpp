// Reading and opening a large vault in memory: the items answer of 10,000 records of
// about 300 bytes each, read from its JSON text, every record key unwrapped and every
// record decrypted and parsed. Split into its stages to show where the time goes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/random.h"
#include "vault/item_sealing_fixture.h"
#include "vault/record_crypto.h"
#include "vault/record_output.h"
#include "vault/vault_item.h"

namespace {

using namespace quelvar;

constexpr int kItems = 10'000;
constexpr std::string_view kAccount = "6f0c1d7e-4a7b-4c55-9d10-3b7f2b9e8a01";

struct Vault {
  foundation::SecretBuffer key = random_secret(32);
  std::string answer;  // the service's JSON text
  std::size_t plaintext_bytes = 0;
};

std::string document_for(int i) {
  const std::string n = std::to_string(i);
  nlohmann::json document = {
      {"title", "Service " + n},
      {"username", "user" + n + "@example.com"},
      {"password", "pw-" + n + "-Xk29!qLm#77vTz"},
      {"url", "https://service" + n + ".example.com/login"},
      {"notes", "Recovery codes kept offline. Account opened for the team; rotate every 90 days; owner: platform group. Ref " + n + "."},
      {"tags", {"work", "shared"}},
  };
  return document.dump();
}

const Vault& vault() {
  static const Vault built = [] {
    Vault v;
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (int i = 0; i < kItems; ++i) {
      testing::ItemToSeal plain;
      plain.id = "0b7e" + std::to_string(100000 + i) + "-5d1c-4a53-8e0f-6f1b0d2c9e" + std::to_string(10 + i % 90);
      plain.record_type = i % 3 == 0 ? "NOTE" : "LOGIN";
      plain.version = 1 + i % 4;
      plain.document = document_for(i);
      v.plaintext_bytes += plain.document.size();
      const testing::SealedItem item = testing::seal_vault_item(v.key, kAccount, plain);
      items.push_back(testing::sealed_item_json(item, "2024-05-01T12:00:00Z"));
    }
    v.answer = items.dump();
    std::fprintf(stderr, "answer: %zu items, %zu bytes of JSON, %zu bytes of plaintext (%.0f per record)\n",
                 static_cast<std::size_t>(kItems), v.answer.size(), v.plaintext_bytes,
                 static_cast<double>(v.plaintext_bytes) / kItems);
    return v;
  }();
  return built;
}

void report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kItems);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(vault().answer.size()));
}

// The whole of it: what fetch_vault_records does once the body has arrived.
void BM_DecodeAndDecrypt(benchmark::State& state) {
  const Vault& v = vault();
  for (auto _ : state) {
    auto items = read_vault_items(v.answer);
    auto records = decrypt_vault_items(items->items(), v.key, kAccount);
    if (!records || records->size() != kItems) state.SkipWithError("records not opened");
    benchmark::DoNotOptimize(records);
  }
  report(state);
}

// Reading the answer's JSON into items (duplicate and type checks included).
void BM_DecodeItems(benchmark::State& state) {
  const Vault& v = vault();
  for (auto _ : state) {
    auto items = read_vault_items(v.answer);
    benchmark::DoNotOptimize(items);
  }
  report(state);
}

// Both AES-GCM layers plus reading each document into a record.
void BM_DecryptItems(benchmark::State& state) {
  const Vault& v = vault();
  auto items = read_vault_items(v.answer);
  for (auto _ : state) {
    auto records = decrypt_vault_items(items->items(), v.key, kAccount);
    benchmark::DoNotOptimize(records);
  }
  report(state);
}

// Only the two AES-GCM layers, without reading the documents.
void BM_UnwrapKeysOnly(benchmark::State& state) {
  const Vault& v = vault();
  auto items = read_vault_items(v.answer);
  for (auto _ : state) {
    RecordOpener opener;
    for (const VaultItemDto& item : items->items()) {
      auto key = unwrap_record_key(opener, v.key, item, kAccount);
      benchmark::DoNotOptimize(key);
    }
  }
  report(state);
}

// What `list` does once the answer is read: every record opened where its ciphertext
// lies in the answer, keeping only the listing's texts. The reading before and the
// wiping after are left out of the time.
void BM_OpenInPlaceListing(benchmark::State& state) {
  const Vault& v = vault();
  for (auto _ : state) {
    state.PauseTiming();
    auto items = read_vault_items(v.answer);
    state.ResumeTiming();
    auto records = decrypt_vault_items(std::move(*items), v.key, kAccount, RecordContent::Listing);
    state.PauseTiming();
    if (!records || records->size() != kItems) state.SkipWithError("records not opened");
    records = VaultRecords();
    state.ResumeTiming();
  }
  report(state);
}

// What `list --json` adds on top: the summaries written as pretty JSON.
void BM_ListingJson(benchmark::State& state) {
  const Vault& v = vault();
  auto records = decrypt_vault_items(read_vault_items(v.answer)->items(), v.key, kAccount);
  for (auto _ : state) {
    std::size_t written = 0;
    auto listed = write_listing_json(*records, [&](std::string_view block) -> Result<void> {
      written += block.size();
      return {};
    });
    benchmark::DoNotOptimize(listed);
    benchmark::DoNotOptimize(written);
  }
  report(state);
}

BENCHMARK(BM_DecodeAndDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnwrapKeysOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInPlaceListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListingJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
