/*
 * Checks the sealed session file from both sides: what save_session writes is opened by hand with
 * the AEAD, and hand-made content is put before load_session. The fixture sets QV_TEST_SECRET
 * before each test and gives each its own folder, so a test may change the variable without
 * touching the next one. key() derives from the variable's value at the moment of the call, so the
 * order of key() and a change of secret matters. Messages are mostly compared in full, so
 * rewording one means changing it here too.
 */
#include "state/session_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "crypto/aead.h"
#include "crypto/codec.h"
#include "crypto/hash.h"
#include "platform/test_environment.h"
#include "state/session_file_fixture.h"
#include "state/test_folder.h"

namespace quelvar {
namespace {

using namespace std::string_literals;

using testing::SessionFile;
using testing::TestFolder;
using testing::sample;

TEST_F(SessionFile, RoundTripWritesMembersInOrder) {
  const auto path = folder / "cfg/session.qvcs1";
  ASSERT_TRUE(save_session(path, key(), sample()));
  const std::string first = TestFolder::read(path);
  // Same path, key and data as the first save, so only the nonce can make the bytes differ.
  // Reusing a nonce under one key would break AES-GCM.
  ASSERT_TRUE(save_session(path, key(), sample()));
  EXPECT_NE(TestFolder::read(path), first);  // fresh nonce every write

  platform::set_test_variable("QV_TEST_SECRET", "correct horse");  // blanks around the secret do not matter
  // The variable's name is trimmed as well as its value.
  auto loaded = load_session(path, " QV_TEST_SECRET ");
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->account_id, "acct-1");
  EXPECT_EQ(loaded->access_token.view(), "tok\"en");
  EXPECT_EQ(loaded->device_key_file, "/tmp/device.key");

  const std::string file = TestFolder::read(path);
  // The raw string keeps the backslash, so the token's quote is expected in its escaped JSON form.
  const std::string json =
      R"({"api_url":"http://127.0.0.1:9","account_id":"acct-1","email":"ana@example.com","access_token":"tok\"en",)"
      R"("vault_key_hex":")" + std::string(64, 'a') + R"(","device_key_file":"/tmp/device.key"})";
  // The 33 bytes are the 5-byte QVCS1 mark, the 12-byte nonce and the 16-byte tag; the ciphertext
  // is as long as the JSON.
  ASSERT_EQ(file.size(), 33 + json.size());
  // The substr temporaries live until the end of this full expression, so the byte views into them
  // stay valid during the call.
  const auto opened = aes256gcm_open(key(), as_bytes(file.substr(5, 12)), as_bytes("quelvar-cli-session-v1"),
                                     as_bytes(file.substr(17, json.size())), as_bytes(file.substr(file.size() - 16)));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->as_text(), json);
}

TEST_F(SessionFile, EveryBitFlipIsRefused) {
  const auto path = folder / "session.qvcs1";
  ASSERT_TRUE(save_session(path, key(), sample()));
  const std::string good = TestFolder::read(path);
  for (std::size_t byte = 0; byte < good.size(); ++byte) {
    std::string bad = good;
    // Flips the lowest bit of one byte, starting from a good copy each time, so a single changed
    // bit has to be enough.
    bad[byte] ^= 0x01;
    TestFolder::write(path, bad);
    auto loaded = load_session(path, "QV_TEST_SECRET");
    ASSERT_FALSE(loaded);
    // Bytes 0 to 4 are the mark, which is compared before decryption. From byte 5 on, the nonce,
    // ciphertext or tag is hit, and authentication fails.
    EXPECT_EQ(loaded.error().message(), byte < 5 ? "Formato ou cabeçalho QVCS1 inválido no arquivo de sessão"
                                                 : "Falha ao decifrar sessão CLI (chave incorreta ou arquivo adulterado)")
        << byte;
  }
}

TEST_F(SessionFile, WrongSecret) {
  const auto path = folder / "session.qvcs1";
  ASSERT_TRUE(save_session(path, key(), sample()));
  // The file was sealed under the old secret, so this must come after the save. A failed tag
  // cannot tell a wrong key from altered bytes, hence one message for both.
  platform::set_test_variable("QV_TEST_SECRET", "another");
  auto loaded = load_session(path, "QV_TEST_SECRET");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().category(), ErrorCategory::Crypto);
  EXPECT_EQ(loaded.error().message(), "Falha ao decifrar sessão CLI (chave incorreta ou arquivo adulterado)");
}

TEST_F(SessionFile, ReaderEdgeCases) {
  const auto path = folder / "session.qvcs1";
  // The mark is right, but the file is one byte short of the 33 that framing alone needs.
  TestFolder::write(path, "QVCS1" + std::string(27, '\0'));  // 32 bytes
  EXPECT_EQ(load_session(path, "QV_TEST_SECRET").error().message(),
            "Formato ou cabeçalho QVCS1 inválido no arquivo de sessão");

  write_sealed(path, "");  // 33 bytes: a valid seal over nothing
  auto empty = load_session(path, "QV_TEST_SECRET");
  ASSERT_FALSE(empty);
  // The seal opens here and it is the JSON reader that fails, yet the category is still Crypto.
  EXPECT_EQ(empty.error().category(), ErrorCategory::Crypto);
  EXPECT_EQ(empty.error().message(),
            "expected a value, found end of input at line 1 column 1");

  // The members come in reverse order behind an unknown one, x, which is skipped.
  write_sealed(path, R"({"x":1,"device_key_file":"d","vault_key_hex":"v","access_token":"t","email":"e",)"
                     R"("account_id":"a","api_url":"u"})");
  auto any_order = load_session(path, "QV_TEST_SECRET");
  ASSERT_TRUE(any_order);
  EXPECT_EQ(any_order->api_url, "u");

  write_sealed(path, R"({"api_url":"u","account_id":"a","email":"e","access_token":"t","vault_key_hex":"v"})");
  auto missing = load_session(path, "QV_TEST_SECRET");
  ASSERT_FALSE(missing);
  // Searching with rfind from position 0 makes this a prefix test, so the column is left open.
  EXPECT_EQ(missing.error().message().rfind("missing field `device_key_file` at line 1 column", 0), 0u);
}

TEST_F(SessionFile, ReaderMessagesGiveTheLineAndColumn) {
  // Every member except api_url, which the cases supply themselves; 89 characters long, which the
  // expected columns count on.
  const std::string good = R"("account_id":"a","email":"e","access_token":"t","vault_key_hex":"v",)"
                           R"("device_key_file":"d")";
  struct Case {
    std::string plaintext;
    std::string message;
  };
  // A wrong type is reported where the value starts, a duplicate where its value ends: 15
  // characters of opening, the 89 above and 14 for the second api_url give column 118. The nesting
  // case opens level 1 with the brace and level 2 at column 6, so level 129 falls on column 133.
  // The s suffix keeps the text after the NUL, where a plain literal would end.
  const Case cases[] = {
      {"{\n  \"api_url\": x\n}", "expected a value, found `x` at line 2 column 14"},
      {R"({"api_url":"u",)" + good + R"(,"api_url":"w"})", "duplicate field `api_url` at line 1 column 118"},
      {R"({"api_url":7,)" + good + "}", "invalid type: integer, expected a string at line 1 column 12"},
      {R"({"api_url":["u"],)" + good + "}", "invalid type: sequence, expected a string at line 1 column 12"},
      {R"(["u"])", "invalid type: sequence, expected struct SessionData at line 1 column 1"},
      {"{\"api_url\":\"u\",\n\"email\":\"e\"\n}", "missing field `account_id` at line 3 column 1"},
      {R"({"api_url":"u",)" + good + "} {}",
       "expected end of input, found `{` at line 1 column 107"},
      {R"({"api_url":"u",)" + good + "}\0{}"s, "NUL byte in JSON text at line 1 column 106"},
      {"\xEF\xBB\xBF{\"api_url\":\"u\"," + good + "}", "a byte-order mark is not JSON at line 1 column 1"},
      {std::string(200, '[') + std::string(200, ']'), "invalid type: sequence, expected struct SessionData at line 1 column 1"},
      {"{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}", "JSON nested deeper than 128 levels at line 1 column 133"},
  };
  const auto path = folder / "session.qvcs1";
  for (const auto& c : cases) {
    // Each text gets a valid seal, so the load reaches the JSON reader and its message is the one
    // compared.
    write_sealed(path, c.plaintext);
    auto loaded = load_session(path, "QV_TEST_SECRET");
    ASSERT_FALSE(loaded) << c.plaintext;
    EXPECT_EQ(loaded.error().category(), ErrorCategory::Crypto);
    EXPECT_EQ(loaded.error().message(), c.message) << c.plaintext;
  }
}

// The file is absent throughout, so a message about the secret shows that it is checked before the
// path. Only with a usable secret does the missing file come up.
TEST_F(SessionFile, SecretProblemsComeFirst) {
  platform::unset_test_variable("QV_TEST_SECRET");
  EXPECT_EQ(load_session(folder / "none", "QV_TEST_SECRET").error().message(),
            "Variável de ambiente 'QV_TEST_SECRET' não definida para proteger/abrir a sessão cifrada (defina um "
            "segredo forte).");
  platform::set_test_variable("QV_TEST_SECRET", " \t");
  EXPECT_EQ(load_session(folder / "none", "QV_TEST_SECRET").error().message(),
            "Variável de ambiente 'QV_TEST_SECRET' está vazia");
  // The argument is the variable's name, not the secret, and a blank name has its own message.
  EXPECT_EQ(derive_session_key("  ").error().message(), "Nome de variável --session-key-env não pode ser vazio");
  platform::set_test_variable("QV_TEST_SECRET", "s");
  const auto none = load_session(folder / "none", "QV_TEST_SECRET");
  EXPECT_EQ(none.error().category(), ErrorCategory::Config);
  EXPECT_EQ(none.error().message(),
            "Sessão não encontrada em '" + (folder / "none").string() + "'. Execute 'quelvar login' primeiro.");
}

TEST_F(SessionFile, KeyIsSha256OfTrimmedSecret) {
  const auto expected = sha256(as_bytes("correct horse"));
  const foundation::SecretBuffer derived = key();
  // Only the start of derived is compared, over the digest's length, so derived must hold at least
  // that many bytes.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), derived.data()));
}

TEST_F(SessionFile, WipeRemovesAndReports) {
  const auto path = folder / "session.qvcs1";
  // The star takes the bool out of a successful result: false means there was nothing to remove,
  // which is not an error.
  EXPECT_FALSE(*wipe_session(path));
  // An empty file is no valid session, but wiping removes it all the same.
  TestFolder::write(path, "");
  EXPECT_TRUE(*wipe_session(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(save_session(path, key(), sample()));
  EXPECT_TRUE(*wipe_session(path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace quelvar
