#pragma once
// The session file tests' fixture: a secret in the environment, a folder of their own,
// and a writer of arbitrary sealed content.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "crypto/aead.h"
#include "crypto/codec.h"
#include "platform/test_environment.h"
#include "state/session_file.h"
#include "state/test_folder.h"

namespace quelvar::testing {

inline SessionData sample() {
  return SessionData{"http://127.0.0.1:9", "acct-1", "ana@example.com", foundation::SecretString(std::string("tok\"en")),
                     foundation::SecretString(std::string(64, 'a')), "/tmp/device.key"};
}

class SessionFile : public ::testing::Test {
 protected:
  void SetUp() override { platform::set_test_variable("QV_TEST_SECRET", "  correct horse  "); }
  void TearDown() override { platform::unset_test_variable("QV_TEST_SECRET"); }

  foundation::SecretBuffer key() { return std::move(*derive_session_key("QV_TEST_SECRET")); }

  // Seals arbitrary plaintext the way the writer does, for reader edge cases.
  void write_sealed(const std::filesystem::path& path, const std::string& plaintext) {
    const std::uint8_t nonce[12] = {1};
    const std::string aad = "quelvar-cli-session-v1";
    auto sealed = aes256gcm_seal(key(), nonce, as_bytes(aad), as_bytes(plaintext));
    std::string file = "QVCS1" + std::string(reinterpret_cast<const char*>(nonce), 12);
    file.append(sealed->ciphertext.begin(), sealed->ciphertext.end());
    file.append(sealed->tag.begin(), sealed->tag.end());
    TestFolder::write(path, file);
  }

  TestFolder folder;
};

}  // namespace quelvar::testing
