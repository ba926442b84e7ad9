// Device key files against what POSIX file systems hold: modes, links, pipes, sparse
// files, a file size limit.
#include "state/device_key.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include <gtest/gtest.h>

#include "state/test_folder.h"

namespace quelvar {
namespace {

using testing::TestFolder;

// RFC 8032 test 1.
constexpr const char* kSeedHex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";

TEST(DeviceKey, EnsureCreatesOnceOwnerOnly) {
  TestFolder folder;
  const auto path = folder / "a/b/device.key";
  auto first = ensure_device_key(path);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->created);
  const std::string content = TestFolder::read(path);
  ASSERT_EQ(content.size(), 65u);
  EXPECT_EQ(content.back(), '\n');
  EXPECT_EQ(content.find_first_not_of("0123456789abcdef"), 64u);
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  auto second = ensure_device_key(path);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->created);
  EXPECT_EQ(device_public_key_hex(second->key), device_public_key_hex(first->key));
}

TEST(DeviceKey, ALinkIsFollowedASpecialFileRefusedAndANulNamesNoFile) {
  TestFolder folder;
  TestFolder::write(folder / "real.key", std::string(kSeedHex) + "\n");
  std::filesystem::create_symlink(folder / "real.key", folder / "link.key");
  auto loaded = load_device_key(folder / "link.key");
  ASSERT_TRUE(loaded) << loaded.error().message();
  auto ensured = ensure_device_key(folder / "link.key");
  ASSERT_TRUE(ensured) << ensured.error().message();
  EXPECT_FALSE(ensured->created);
  EXPECT_EQ(device_public_key_hex(ensured->key), device_public_key_hex(*loaded));

  // A link that leads nowhere is a key not found, and never replaced by a new one.
  std::filesystem::create_symlink(folder / "nowhere.key", folder / "dangling.key");
  for (auto error : {load_device_key(folder / "dangling.key").error(), ensure_device_key(folder / "dangling.key").error()})
    EXPECT_EQ(error.message(), "Chave de dispositivo não encontrada em '" + (folder / "dangling.key").string() +
                                   "'. Execute 'quelvar device init'.");
  EXPECT_FALSE(std::filesystem::exists(folder / "nowhere.key"));

  ASSERT_EQ(::mkfifo((folder / "pipe.key").c_str(), 0600), 0);
  std::filesystem::create_symlink(folder / "pipe.key", folder / "to-pipe.key");
  for (const char* name : {"pipe.key", "to-pipe.key"}) {
    const auto path = folder / name;
    for (const auto& error : {load_device_key(path).error(), ensure_device_key(path).error()}) {
      EXPECT_EQ(error.category(), ErrorCategory::Config);
      EXPECT_EQ(error.message(), "Caminho '" + path.string() + "' não é um arquivo regular");
    }
  }

  // The session names the key file; a NUL inside that name must not load the file
  // named by the part before it.
  const std::string cut = (folder / "real.key").string() + std::string("\0.other", 7);
  auto key = load_device_key(std::filesystem::path(cut));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().category(), ErrorCategory::Config);
  EXPECT_EQ(key.error().message(), "Chave de dispositivo não encontrada em '" + (folder / "real.key").string() +
                                       std::string("\0.other", 7) + "'. Execute 'quelvar device init'.");
}

TEST(DeviceKey, AFileLargerThanAnyKeyIsMalformedUnread) {
  TestFolder folder;
  const auto path = folder / "device.key";
  // Sparse, of zero bytes: read, it would be a hexadecimal error only after the whole
  // of it had been taken into memory.
  for (const std::uint64_t size : {std::uint64_t{kDeviceKeyFileSizeLimit} + 1, std::uint64_t{1} << 40}) {
    TestFolder::write(path, "");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    auto key = load_device_key(path);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().category(), ErrorCategory::Config);
    EXPECT_EQ(key.error().message(), "Chave de dispositivo hex inválida");
  }
  // At the bound, the content decides.
  TestFolder::write(path, std::string(kSeedHex) + std::string(kDeviceKeyFileSizeLimit - 64, ' '));
  EXPECT_TRUE(load_device_key(path));
}

TEST(DeviceKey, AKeyFileWhoseWriteFailedIsRemoved) {
  TestFolder folder;
  const auto path = folder / "device.key";
  // A file-size limit below 65 bytes makes the write fail after the file was created.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto ensured = ensure_device_key(path);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);
  ASSERT_FALSE(ensured);
  EXPECT_EQ(ensured.error().category(), ErrorCategory::Io);
  EXPECT_EQ(ensured.error().message(), CliError::io_errno(EFBIG).message());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(ensure_device_key(path));  // nothing half-written is in the way of a new attempt
}

}  // namespace
}  // namespace quelvar
