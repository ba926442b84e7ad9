// Every block the program frees while it handles a secret is looked at just before it
// goes back to the heap: none may still hold any piece of a secret. A piece is any 16
// bytes in a row of it (a secret shorter than that, whole): a buffer that doubled as it
// grew frees 2^k-1 bytes of what it held, never the whole. Covers the session load and
// save, the login answers, the way `get` opens the vault and shows a record (each text
// field, or the whole record as JSON), `share create --record`, `audit`, and the
// environment that `run` builds for its child. The sanitizer's allocator calls a hook on
// every free (operator delete included); builds without the sanitizer skip these tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "api/answer_buffer.h"
#include "audit/vault_audit.h"
#include "auth/login_answers.h"
#include "platform/child_process.h"
#include "run/env_rules.h"
#include "share/one_time_share.h"
#include "state/session_file.h"
#include "state/test_folder.h"
#include "vault/item_sealing_fixture.h"
#include "vault/record_crypto.h"
#include "vault/record_output.h"
#include "vault/record_texts.h"
#include "vault/select_record.h"
#include "platform/test_environment.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUELVAR_WATCHES_FREES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELVAR_WATCHES_FREES 1
#endif
#endif

#ifdef QUELVAR_WATCHES_FREES
// The sanitizer runtime's allocator interface (its header does not come with every
// compiler's packages).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

namespace quelvar {
namespace {

// Long and unlike anything else the tests allocate, so a hit is never a coincidence.
// A realistic access token is some 700 characters.
const std::string kAccessToken = [] {
  std::string token = "eyJ0eXAiOiJhdCJ9.";
  for (int i = 0; token.size() < 700; ++i) token += "tok-" + std::to_string(i * 7919 % 100003) + "-5b1e07c2a9";
  token.resize(700);
  return token;
}();
constexpr std::string_view kApprovalToken = "approval-token-e4a92d6b0f1c7358";
constexpr std::string_view kVaultKeyHex = "3f9c1d7e5a2b8c4d6e0f1a3b5c7d9e1f2a4b6c8d0e2f4a6b8c0d2e4f6a8b0c2d";
constexpr std::string_view kDeviceSeedHex = "c0ffee11d00dfeed2468ace013579bdf0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr std::string_view kRecordPassword = "record-password-9d03b7e1c5a24f68-Zq8W!38";  // 40 bytes
constexpr std::string_view kShortPassword = "Pin#4417-x8";                                // 11 bytes
// A record whose plaintext is not UTF-8: kept as text, repaired where shown.
const std::string kNotUtf8Record = std::string("{\"title\":\"Cofre\",\"password\":\"latin-") + "\xE7\xE3o-" +
                                   "b7c1d9e3f5a7b9c1d3e5-segredo\"}";

// What the hook looks for, and what it found; written only while no watch is on. Each
// 16-byte window of every secret, sorted, so the hook needs no memory of its own.
constexpr std::size_t kWindow = 16;
using Window = std::array<char, kWindow>;
std::atomic<bool> g_watching{false};
std::vector<Window> g_windows;
std::vector<std::string_view> g_short_needles;
std::atomic<int> g_found{0};

void set_needles(const std::vector<std::string_view>& secrets) {
  g_windows.clear();
  g_short_needles.clear();
  for (const std::string_view secret : secrets) {
    if (secret.size() < kWindow) {
      g_short_needles.push_back(secret);
      continue;
    }
    for (std::size_t i = 0; i + kWindow <= secret.size(); ++i) {
      Window window;
      std::memcpy(window.data(), secret.data() + i, kWindow);
      g_windows.push_back(window);
    }
  }
  std::sort(g_windows.begin(), g_windows.end());
}

#ifdef QUELVAR_WATCHES_FREES
bool holds_a_piece(const char* bytes, std::size_t size) {
  for (const std::string_view needle : g_short_needles)
    if (::memmem(bytes, size, needle.data(), needle.size()) != nullptr) return true;
  for (std::size_t i = 0; i + kWindow <= size; ++i) {
    Window window;
    std::memcpy(window.data(), bytes + i, kWindow);
    if (std::binary_search(g_windows.begin(), g_windows.end(), window)) return true;
  }
  return false;
}

void allocated(const volatile void*, std::size_t) {}  // the runtime takes the two hooks together

void look_at_freed_block(const volatile void* block) {
  if (!g_watching.load(std::memory_order_acquire) || block == nullptr) return;
  const auto* bytes = const_cast<const char*>(static_cast<const volatile char*>(block));
  if (holds_a_piece(bytes, __sanitizer_get_allocated_size(block))) g_found.fetch_add(1);
}
#endif

// Runs `steps` with the hook looking for `needles` in every freed block; returns how
// many freed blocks held one.
#ifdef QUELVAR_WATCHES_FREES
// The runtime keeps only a few hook pairs, so they are installed once for the process.
bool hooks_installed() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(&allocated, &look_at_freed_block) != 0;
  return installed;
}
#endif

template <class Steps>
int freed_blocks_holding(const std::vector<std::string_view>& secrets, Steps steps) {
#ifdef QUELVAR_WATCHES_FREES
  EXPECT_TRUE(hooks_installed());
#endif
  set_needles(secrets);
  g_found = 0;
  g_watching.store(true, std::memory_order_release);
  steps();
  g_watching.store(false, std::memory_order_release);
  return g_found.load();
}

class FreedSecrets : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef QUELVAR_WATCHES_FREES
    GTEST_SKIP() << "needs the sanitizer's allocator hooks (the ASan build)";
#endif
  }
};

TEST_F(FreedSecrets, TheWatchSeesAPlainCopy) {
  // The check itself: a plain string holding the token is freed as it is.
  EXPECT_GT(freed_blocks_holding({kAccessToken}, [] { std::string plain(kAccessToken); }), 0);
  EXPECT_EQ(freed_blocks_holding({kAccessToken}, [] { foundation::SecretString wiped(kAccessToken); }), 0);
  // A piece is found as surely as the whole, and a short secret whole.
  EXPECT_GT(freed_blocks_holding({kAccessToken}, [] { std::string piece(kAccessToken.substr(301, 40)); }), 0);
  EXPECT_GT(freed_blocks_holding({kShortPassword}, [] { std::string plain = "x" + std::string(kShortPassword) + std::string(30, 'y'); }), 0);
}

TEST_F(FreedSecrets, SessionSaveAndLoad) {
  testing::TestFolder folder;
  const auto path = folder / "session.qvcs1";
  platform::set_test_variable("QV_FREED_SECRET", "a session secret");
  EXPECT_EQ(freed_blocks_holding({kAccessToken, kVaultKeyHex}, [&] {
              auto key = derive_session_key("QV_FREED_SECRET");
              ASSERT_TRUE(key.ok());
              SessionData session{"http://127.0.0.1:9", "acct", "ana@example.com", foundation::SecretString(kAccessToken),
                                  foundation::SecretString(kVaultKeyHex), "/tmp/device.key"};
              ASSERT_TRUE(save_session(path, *key, session).ok());
              auto loaded = load_session(path, "QV_FREED_SECRET");
              ASSERT_TRUE(loaded.ok()) << loaded.error().message();
              EXPECT_EQ(loaded->access_token.view(), kAccessToken);
              EXPECT_EQ(loaded->vault_key_hex.view(), kVaultKeyHex);
            }),
            0);
  platform::unset_test_variable("QV_FREED_SECRET");
}

TEST_F(FreedSecrets, LoginAnswers) {
  const std::string approval = "{\"device_approval_required\":true,\"approval_id\":\"a1\",\"approval_token\":\"" +
                               std::string(kApprovalToken) + "\",\"expires_in\":30}";
  const std::string finish = "{\"account_id\":\"acct\",\"access_token\":\"" + std::string(kAccessToken) +
                             "\",\"profile\":{\"plan\":\"free\"}}";
  EXPECT_EQ(freed_blocks_holding({kAccessToken, kApprovalToken}, [&] {
              // The answer body as the exchange holds it: wiped once read.
              for (const std::string* text : {&approval, &finish}) {
                const foundation::SecretString body(*text);
                auto answer = read_login_answer_body(body.view());
                ASSERT_TRUE(answer.ok());
                auto gate = device_approval_gate(*answer);
                ASSERT_TRUE(gate.ok());
                auto tokens = login_tokens(*answer);
                if (tokens.ok()) {
                  EXPECT_EQ(tokens->access_token.view(), kAccessToken);
                }
              }
            }),
            0);
}

// An answer body wipes every heap block it outgrows or frees, unless its owner said it
// holds no secret (then the watch sees the text go back as it was).
TEST_F(FreedSecrets, AnswerBodiesWipeUnlessTheyHoldNoSecret) {
  for (const bool secret : {true, false}) {
    const int found = freed_blocks_holding({kAccessToken}, [secret] {
      AnswerBuffer body(64);
      for (int i = 0; i < 40; ++i) ASSERT_TRUE(body.append(kAccessToken, std::size_t{1} << 20));
      if (!secret) body.holds_no_secret();
      ASSERT_TRUE(body.append(std::string(8192, ' '), std::size_t{1} << 20));  // one more regrowth
    });
    if (secret) {
      EXPECT_EQ(found, 0);
    } else {
      EXPECT_GT(found, 0);
    }
  }
}

// The arena wipes each block as far as it was ever written, which includes the end of
// a room handed back by shrink_last after the secret was written there.
TEST_F(FreedSecrets, RecordTextsWipeEverythingEverWritten) {
  EXPECT_EQ(freed_blocks_holding({kRecordPassword}, [] {
              RecordTexts texts;
              EXPECT_EQ(texts.keep(kRecordPassword), kRecordPassword);
              char* room = texts.room(2 * kRecordPassword.size());
              std::memcpy(room + kRecordPassword.size(), kRecordPassword.data(), kRecordPassword.size());
              texts.shrink_last(room, 1);
              const std::string large(std::size_t{2} << 20, 'x');  // a block of its own
              EXPECT_EQ(texts.keep(large).size(), large.size());
            }),
            0);
}

// The items answer as the service sends it: only ciphertext, so it is made outside the
// watch together with the sealed documents.
std::string sealed_vault(const foundation::SecretBuffer& vault_key, const std::vector<testing::ItemToSeal>& items) {
  std::string body = "[";
  for (const auto& item : items) {
    if (body.size() > 1) body += ",";
    body += testing::sealed_item_json(testing::seal_vault_item(vault_key, "acct", item), "2026-01-01").dump();
  }
  return body + "]";
}

TEST_F(FreedSecrets, GetOpensTheVaultAndShowsOrSharesARecord) {
  // What `get` and `share create --record` do with a record: a text field needs only
  // the texts; `--field json` and the share payload read the whole document again.
  const struct {
    const char* what;
    RecordContent content;
    void (*use)(const VaultRecord& record);
  } uses[] = {
      {"get --field password", RecordContent::Texts, [](const VaultRecord& r) { EXPECT_EQ(r.id == "db-1", r.password == kRecordPassword); }},
      {"get --field username", RecordContent::Texts, [](const VaultRecord& r) { EXPECT_EQ(r.id == "db-1", r.username == kShortPassword); }},
      {"get --field url", RecordContent::Texts, [](const VaultRecord& r) { EXPECT_EQ(r.id == "db-1", !r.url.empty()); }},
      {"get --field notes", RecordContent::Texts, [](const VaultRecord& r) { EXPECT_FALSE(r.notes.empty()); }},
      {"get --field json", RecordContent::Everything,
       [](const VaultRecord& r) { EXPECT_NE(record_json_form(r).view().find("\"raw_json\""), std::string_view::npos); }},
      {"share create --record", RecordContent::Everything,
       [](const VaultRecord& r) { EXPECT_FALSE(record_share_payload(r).view().empty()); }},
  };
  const std::string short_password(kShortPassword);
  // The password as the document writes it: as it is, and with an escape (decoded
  // into a buffer of the reader's).
  const std::string written[] = {std::string(kRecordPassword),
                                 std::string(kRecordPassword.substr(0, kRecordPassword.size() - 1)) + "\\u0038"};
  ASSERT_EQ(kRecordPassword.back(), '8');
  const foundation::SecretBuffer vault_key = random_secret(32);
  for (const std::string& password : written) {
    const std::string body = sealed_vault(
        vault_key, {{"db-1", "LOGIN", 1,
                     R"({"title":"Banco","username":")" + short_password + R"(","password":")" + password +
                         R"(","url":"https://bank.example/)" + short_password + R"(","notes":"pin )" +
                         short_password + R"(","n":1.5})"},
                    {"nu-1", "NOTE", 1, kNotUtf8Record}});
    // The records are opened where their ciphertext lies in the answer, also when the
    // answer comes as the request receives it, marked as holding no secret.
    for (const auto& use : uses) {
      for (const char* wanted : {"Banco", "nu-1"}) {
        for (const char* way : {"copied", "as received", "as it arrives"}) {
          SCOPED_TRACE(std::string(use.what) + " of " + wanted + " with " + password + ", " + way);
          EXPECT_EQ(freed_blocks_holding({kRecordPassword, kShortPassword, kNotUtf8Record}, [&] {
                      AnswerBuffer received(body, kVaultItemsReadPastEnd);
                      received.holds_no_secret();
                      const auto read = [&]() -> Result<VaultItems> {
                        if (way == std::string_view("copied")) return read_vault_items(body);
                        if (way == std::string_view("as received")) return read_vault_items_in_place(received);
                        ArrivingVaultItems arriving;
                        for (std::size_t size = 100; size < received.size(); size += 100)
                          arriving.read_arrived(received.view().substr(0, size), received.size());
                        return arriving.finish(received);
                      };
                      auto items = read();
                      ASSERT_TRUE(items.ok()) << items.error().message();
                      auto records = decrypt_vault_items(std::move(*items), vault_key, "acct", use.content);
                      ASSERT_TRUE(records.ok()) << records.error().message();
                      auto record = select_record(records->all(), wanted);
                      ASSERT_TRUE(record.ok());
                      use.use(**record);
                    }),
                    0);
        }
      }
    }
  }
}

TEST_F(FreedSecrets, Audit) {
  const foundation::SecretBuffer vault_key = random_secret(32);
  const std::string body = sealed_vault(
      vault_key, {{"db-1", "LOGIN", 1, R"({"title":"Banco","password":")" + std::string(kRecordPassword) + R"("})"},
                  {"db-2", "LOGIN", 1, R"({"title":"Loja","password":")" + std::string(kShortPassword) + R"("})"},
                  {"nu-1", "NOTE", 1, kNotUtf8Record}});
  EXPECT_EQ(freed_blocks_holding({kRecordPassword, kShortPassword, kNotUtf8Record}, [&] {
              auto items = read_vault_items(body);
              ASSERT_TRUE(items.ok()) << items.error().message();
              auto records = decrypt_vault_items(std::move(*items), vault_key, "acct", RecordContent::Texts);
              ASSERT_TRUE(records.ok()) << records.error().message();
              const BreachRangeSource no_breaches = [](std::string) -> asio::awaitable<Result<std::string>> {
                co_return std::string("0000000000000000000000000000000000A:3\r\n");
              };
              asio::io_context context;
              std::optional<Result<AuditReport>> report;
              asio::co_spawn(
                  context,
                  [&]() -> asio::awaitable<void> {
                    report.emplace(co_await audit_vault_records(records->all(), true, no_breaches));
                  },
                  asio::detached);
              context.run();
              ASSERT_TRUE(report && report->ok());
              (void)audit_report_text(**report);
              (void)audit_report_json(**report).dump();
            }),
            0);
}

TEST_F(FreedSecrets, TheEnvironmentOfRun) {
  // The record itself is the vault's; what `run` makes of it is watched here.
  VaultRecord record;
  record.id = "db-1";
  record.record_type = "LOGIN";
  record.title = "Banco";
  record.username = "u";
  record.password = kRecordPassword;
  const std::vector<const VaultRecord*> records = {&record};
  EXPECT_EQ(freed_blocks_holding({kRecordPassword}, [&] {
              auto injected = build_child_environment("", records);
              ASSERT_TRUE(injected.ok());
              std::vector<platform::ChildVariable> variables;
              for (const auto& [name, value] : *injected) variables.push_back({name, value.view()});
              asio::io_context context;
              std::optional<platform::SystemResult<int>> outcome;
              asio::co_spawn(
                  context,
                  [&]() -> asio::awaitable<void> { outcome.emplace(co_await platform::run_child_process("true", {}, variables)); },
                  asio::detached);
              context.run();
              ASSERT_TRUE(outcome && outcome->ok());
            }),
            0);
}

}  // namespace
}  // namespace quelvar
