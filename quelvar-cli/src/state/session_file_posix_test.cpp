// Session files against what POSIX file systems hold: links, pipes, sparse files, modes.
#include "state/session_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "state/session_file_fixture.h"
#include "state/test_folder.h"

namespace quelvar {
namespace {

using testing::SessionFile;
using testing::TestFolder;
using testing::sample;

// Loading goes through a link, but saving, wiping and the writable check judge the link itself, so
// the file it points to stays untouched.
TEST_F(SessionFile, ALinkIsFollowedForReadingButNeverWrittenOrDestroyedThrough) {
  ASSERT_TRUE(save_session(folder / "real.qvcs1", key(), sample()));
  const auto link = folder / "session.qvcs1";
  std::filesystem::create_symlink(folder / "real.qvcs1", link);
  auto loaded = load_session(link, "QV_TEST_SECRET");
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->account_id, "acct-1");

  const auto target = folder / "elsewhere";
  TestFolder::write(target, "precious");
  std::filesystem::remove(link);
  std::filesystem::create_symlink(target, link);
  const std::string refusal = "Caminho '" + link.string() +
                              "' não é um arquivo regular (links simbólicos e arquivos especiais são recusados)";
  // All three calls run, in this order, before the first expectation, so the checks after the loop
  // see what the whole sequence left behind.
  for (const auto& error : {save_session(link, key(), sample()).error(), wipe_session(link).error(),
                            check_session_writable(link).error()}) {
    EXPECT_EQ(error.category(), ErrorCategory::Config);
    EXPECT_EQ(error.message(), refusal);
  }
  EXPECT_EQ(TestFolder::read(target), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Loading judges what a path leads to: to-pipe gets the pipe's message, to-folder the folder's,
// and a link to nothing counts as a missing file. The pipe has no writer, so a plain blocking open
// for reading would hang the test instead of failing it.
TEST_F(SessionFile, WhatIsNotARegularFileIsRefusedOrNotFound) {
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(folder / "pipe", folder / "to-pipe");
  std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");
  std::filesystem::create_directory(folder / "folder");
  std::filesystem::create_symlink(folder / "folder", folder / "to-folder");
  struct Case {
    const char* name;
    std::string message;
  };
  // Shorter than the refusal for writing: it says nothing of links, since loading follows them.
  const auto not_regular = [&](const char* name) {
    return "Caminho '" + (folder / name).string() + "' não é um arquivo regular";
  };
  const auto not_found = [&](const char* name) {
    return "Sessão não encontrada em '" + (folder / name).string() + "'. Execute 'quelvar login' primeiro.";
  };
  const Case cases[] = {
      {"pipe", not_regular("pipe")},         {"to-pipe", not_regular("to-pipe")},
      {"dangling", not_found("dangling")},   {"folder", not_found("folder")},
      {"to-folder", not_found("to-folder")}, {"missing", not_found("missing")},
  };
  for (const Case& c : cases) {
    auto loaded = load_session(folder / c.name, "QV_TEST_SECRET");
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error().category(), ErrorCategory::Config) << c.name;
    EXPECT_EQ(loaded.error().message(), c.message) << c.name;
  }
  // Nothing there yet, or a regular file: a login may go ahead.
  EXPECT_TRUE(check_session_writable(folder / "missing"));
  // The folder is refused here, although loading it reports a missing session.
  EXPECT_FALSE(check_session_writable(folder / "pipe"));
  EXPECT_FALSE(check_session_writable(folder / "folder"));
}

TEST_F(SessionFile, AFileLargerThanAnySessionIsAFormatErrorUnread) {
  // Sparse: its size costs no disk, and it is never read, so no memory either.
  const auto path = folder / "session.qvcs1";
  // One byte past the limit, then 1 TiB, far more than a test could load into memory. Both are
  // computed in 64 bits, because shifting a 32-bit int by 40 is undefined.
  for (const std::uint64_t size : {std::uint64_t{kSessionFileSizeLimit} + 1, std::uint64_t{1} << 40}) {
    TestFolder::write(path, "");
    // truncate needs an existing file, hence the empty write before it; the added length is a hole
    // that reads as zeros.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    auto loaded = load_session(path, "QV_TEST_SECRET");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().category(), ErrorCategory::Crypto);
    EXPECT_EQ(loaded.error().message(), "Formato ou cabeçalho QVCS1 inválido no arquivo de sessão");
  }
}

// The mode given to open counts only when it creates the file, so over an existing one the save
// has to tighten the permissions itself.
TEST_F(SessionFile, ASaveOverAnExistingFileLeavesItOwnerOnly) {
  const auto path = folder / "session.qvcs1";
  // A longer, world-readable leftover: rewritten in place, cut to the new length.
  TestFolder::write(path, std::string(4096, 'x'));
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_TRUE(save_session(path, key(), sample()));
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type that
  // st_mode also carries.
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, not a replacement
  EXPECT_EQ(static_cast<std::size_t>(after.st_size), TestFolder::read(path).size());
  // The sample takes 257 bytes, 33 of framing and 224 of JSON, so 3839 of the 4096 must go. Left
  // in place, they would be taken for ciphertext and tag, and this load would fail.
  auto loaded = load_session(path, "QV_TEST_SECRET");
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded->account_id, "acct-1");
}

}  // namespace
}  // namespace quelvar
