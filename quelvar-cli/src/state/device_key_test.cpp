/*
 * Checks which contents of a key file load, and which error each rejected content gives. Files are
 * written to a test folder and read back through load_device_key, so reading, trimming, decoding
 * and the size check are covered together. Accepted forms must all lead to the same public key.
 */
#include "state/device_key.h"

#include <vector>

#include <gtest/gtest.h>

#include "state/test_folder.h"

namespace quelvar {
namespace {

using testing::TestFolder;

// RFC 8032 test 1: the public key printed must be the one the proofs carry.
constexpr const char* kSeedHex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr const char* kPublicHex = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

TEST(DeviceKey, FileForms) {
  struct Case {
    std::string content;
    std::string error;  // empty: loads
  };
  const std::string upper = "9D61B19DEFFD5A60BA844AF492EC2CC44449C5697B326919703BAC031CAE7F60";
  // The length decides between the two messages: 62 digits are 31 bytes, 66 are 33 and an empty
  // file is 0, all decodable but of the wrong size. With 63 digits the last byte is incomplete,
  // and "g" is no digit, so both fail in decoding.
  const Case cases[] = {
      {std::string(kSeedHex) + "\n", ""},
      {upper, ""},
      {"  " + std::string(kSeedHex) + "\r\n", ""},
      {"\xc2\xa0\xe3\x80\x80" + std::string(kSeedHex) + "\xe2\x80\xa8\xc2\x85", ""},  // Unicode white space
      {std::string(kSeedHex).substr(0, 62), "Chave de dispositivo deve possuir exatamente 32 bytes (64 hex)"},
      {std::string(kSeedHex) + "00", "Chave de dispositivo deve possuir exatamente 32 bytes (64 hex)"},
      {"", "Chave de dispositivo deve possuir exatamente 32 bytes (64 hex)"},
      {std::string(kSeedHex).substr(0, 63), "Chave de dispositivo hex inválida"},
      {"g" + std::string(kSeedHex).substr(1), "Chave de dispositivo hex inválida"},
  };
  TestFolder folder;
  for (const auto& c : cases) {
    TestFolder::write(folder / "device.key", c.content);
    auto key = load_device_key(folder / "device.key");
    if (c.error.empty()) {
      ASSERT_TRUE(key) << c.content;
      // Comparing the public key shows that the right seed was decoded, not merely that something
      // loaded.
      EXPECT_EQ(device_public_key_hex(*key), kPublicHex);
    } else {
      ASSERT_FALSE(key) << c.content;
      EXPECT_EQ(key.error().category(), ErrorCategory::Config);
      EXPECT_EQ(key.error().message(), c.error);
    }
  }
  // Neither byte can occur in UTF-8, so this stops before decoding, with an Io error where the
  // cases above give Config.
  TestFolder::write(folder / "bad.key", "\xff\xfe");
  auto not_utf8 = load_device_key(folder / "bad.key");
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().category(), ErrorCategory::Io);
}

TEST(DeviceKey, MissingFileOrFolder) {
  TestFolder folder;
  // A folder at the path is reported just like a missing file.
  for (const auto& path : {folder / "none.key", folder.path()}) {
    auto key = load_device_key(path);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().message(),
              "Chave de dispositivo não encontrada em '" + path.string() + "'. Execute 'quelvar device init'.");
  }
}

TEST(DeviceKey, EnsureNeverReplacesAMalformedFile) {
  TestFolder folder;
  TestFolder::write(folder / "device.key", "abc");
  // Three digits cannot form whole bytes, so the existing file is malformed; the read at the end
  // shows it was left as it was.
  auto ensured = ensure_device_key(folder / "device.key");
  ASSERT_FALSE(ensured);
  EXPECT_EQ(ensured.error().message(), "Chave de dispositivo hex inválida");
  EXPECT_EQ(TestFolder::read(folder / "device.key"), "abc");
}

}  // namespace
}  // namespace quelvar
