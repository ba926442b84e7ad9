/*
 * Runs the Windows file steps on real files in a temporary folder, and checks by other means what
 * such files cannot show. The WindowsFiles fixture makes the folder, reads results back through
 * read_regular_file and deletes everything afterwards. To see how files are opened, one test
 * points open_file_call at watched_open, which records each call in the global open_calls and
 * passes it on; the records are then read by position, so the order of the steps matters. The last
 * checks need no files: made-up attributes for is_plain_disk_file, and the descriptor
 * OwnerOnlyAccess builds.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files_windows.h"
#include "platform/owner_only_access_windows.h"

namespace quelvar::platform {
namespace {

namespace fs = std::filesystem;

// The span borrows the text: a temporary string passed here lives only to the end of the full
// expression, long enough for the call it is an argument of.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A fresh folder whose name is not ASCII, as under C:\Users\João.
class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the folders of test runs going on at the same time apart.
    folder_ = fs::temp_directory_path() / (L"quelvar-Jo\u00e3o-\u00e7\u20ac-" + std::to_wstring(GetCurrentProcessId()) +
                                           L"-" + std::to_wstring(GetTickCount64()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // A failed read is recorded by the EXPECT and comes back as an empty string, so the test goes on
  // to its next check.
  std::string read(const fs::path& path) {
    auto read = read_regular_file(path, 1 << 20);
    EXPECT_TRUE(read && read->outcome == FileRead::Read);
    return read && read->outcome == FileRead::Read ? std::string(read->content.as_text()) : std::string();
  }
  fs::path folder_;
};

TEST_F(WindowsFiles, CreateExclusivelyRewriteInPlaceZeroAndRemove) {
  const fs::path key = folder_ / L"device.key";
  ASSERT_TRUE(create_owner_only_file(key, bytes_of("first content")));
  EXPECT_EQ(read(key), "first content");
  // CREATE_NEW: whatever is there already is never replaced.
  const auto again = create_owner_only_file(key, bytes_of("other"));
  ASSERT_FALSE(again);
  // 80 is ERROR_FILE_EXISTS, what CreateFileW reports when CREATE_NEW meets an existing file.
  EXPECT_TRUE(again.error().text.ends_with(" (os error 80)")) << again.error().text;
  EXPECT_EQ(read(key), "first content");

  const fs::path session = folder_ / L"sess\u00e3o.qvcs1";
  // The lengths are 22, 5, 0 and 23. The first pass creates the file; the second writes 5 bytes,
  // zeroes the 17 left over and cuts them off; the third empties it and the last grows it again.
  for (const std::string_view content : {"a longer first version", "short", "", "grown again, and longer"}) {
    auto rewritten = rewrite_owner_only_file(session, bytes_of(content));
    ASSERT_TRUE(rewritten);
    EXPECT_TRUE(*rewritten);
    EXPECT_EQ(read(session), content);
    EXPECT_EQ(fs::file_size(session), content.size());
  }

  // A reader that has the file open sees zeros where the content was, once it is gone.
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Write and delete must be shared, or zero_and_remove_file could not open the file with
  // GENERIC_WRITE | DELETE while this handle is open.
  const HANDLE reader = CreateFileW(session.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  auto removed = zero_and_remove_file(session);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, FileRemoval::Removed);
  // Filled with 'x' so that bytes ReadFile did not write cannot pass for zeros.
  std::string seen(64, 'x');
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(reader, seen.data(), static_cast<DWORD>(seen.size()), &n, nullptr));
  CloseHandle(reader);
  // 23 is the length of the last content written: zeroing keeps the size, it does not truncate.
  EXPECT_EQ(seen.substr(0, n), std::string(23, '\0'));
  // Checked after the reader is closed, since a file marked for deletion can keep its name until
  // its last handle closes.
  EXPECT_FALSE(anything_at(session));
  EXPECT_EQ(*zero_and_remove_file(session), FileRemoval::Nothing);
}

TEST_F(WindowsFiles, WhatIsNotAPlainFile) {
  const fs::path sub = folder_ / L"pasta";
  fs::create_directory(sub);
  EXPECT_EQ(examine_path(sub), PathHolds::Folder);
  EXPECT_EQ(examine_path(folder_ / L"nada"), PathHolds::Nothing);
  // The refusal is a successful result holding false, not a SystemError; the folder is recognised
  // before anything is opened.
  EXPECT_FALSE(*rewrite_owner_only_file(sub, bytes_of("x")));
  EXPECT_EQ(*zero_and_remove_file(sub), FileRemoval::NotRegularFile);
  EXPECT_TRUE(fs::is_directory(sub));

  // The explicit length 3 keeps the NUL inside the name; without it the string would end at "a".
  // The NUL device does open, and is refused because its handle is not of the disk type.
  const struct {
    fs::path path;
    FileRead outcome;
  } reads[] = {
      {folder_ / L"nada", FileRead::Missing},
      {folder_ / L"nada" / L"deeper", FileRead::Missing},
      {sub, FileRead::Missing},
      {fs::path(std::wstring(L"a\0b", 3)), FileRead::Missing},
      {L"\\\\.\\NUL", FileRead::NotRegularFile},
  };
  for (const auto& c : reads) {
    auto read = read_regular_file(c.path, 100);
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(read->outcome, c.outcome) << c.path;
  }
  const fs::path large = folder_ / L"grande";
  // One byte over the limit of 100 is refused, while a limit of 101 takes the file whole: the
  // bound is inclusive.
  ASSERT_TRUE(create_owner_only_file(large, bytes_of(std::string(101, 'x'))));
  EXPECT_EQ(read_regular_file(large, 100)->outcome, FileRead::TooLarge);
  EXPECT_EQ(read_regular_file(large, 101)->outcome, FileRead::Read);
}

TEST(WindowsFileChecks, OnlyAPlainDiskFileIsWrittenOrDestroyed) {
  // Three attributes disqualify a disk file: reparse point, directory and device. Others, such as
  // hidden or archive, make no difference.
  const struct {
    DWORD type;
    DWORD attributes;
    bool plain;
  } cases[] = {
      {FILE_TYPE_DISK, FILE_ATTRIBUTE_NORMAL, true},
      {FILE_TYPE_DISK, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, true},
      {FILE_TYPE_DISK, FILE_ATTRIBUTE_REPARSE_POINT, false},  // symbolic link, junction
      {FILE_TYPE_DISK, FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, false},
      {FILE_TYPE_DISK, FILE_ATTRIBUTE_DIRECTORY, false},
      {FILE_TYPE_DISK, FILE_ATTRIBUTE_DEVICE, false},
      {FILE_TYPE_PIPE, FILE_ATTRIBUTE_NORMAL, false},
      {FILE_TYPE_CHAR, FILE_ATTRIBUTE_NORMAL, false},  // console, NUL
      {FILE_TYPE_UNKNOWN, FILE_ATTRIBUTE_NORMAL, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_plain_disk_file(c.type, c.attributes), c.plain) << c.type << " " << c.attributes;
}

// Every open the file steps make, as CreateFileW was asked.
struct OpenCall {
  std::wstring path;
  DWORD access, disposition, flags;
  bool protected_owner_only = false;
};
std::vector<OpenCall> open_calls;

// Whether the descriptor given is protected and grants exactly one user everything.
bool is_protected_owner_only(SECURITY_ATTRIBUTES* attributes) {
  // Opens that pass no security attributes, as reading and removing do, count as false.
  if (attributes == nullptr || attributes->bInheritHandle) return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  BOOL present = FALSE, defaulted = FALSE;
  ACL* acl = nullptr;
  if (!GetSecurityDescriptorControl(attributes->lpSecurityDescriptor, &control, &revision) ||
      !GetSecurityDescriptorDacl(attributes->lpSecurityDescriptor, &present, &acl, &defaulted))
    return false;
  // A present but null list would grant everyone full access, hence the null check. Only the
  // number of entries is counted here; whose entry it is and what it grants is checked in
  // ProtectedOneEntryForTheCurrentUser.
  return (control & SE_DACL_PROTECTED) && present && acl != nullptr && acl->AceCount == 1;
}

// Must keep the signature of OpenFileCall. The real call comes last, so the caller's GetLastError
// still sees its error.
HANDLE WINAPI watched_open(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES attributes,
                           DWORD disposition, DWORD flags, HANDLE model) {
  open_calls.push_back({path, access, disposition, flags, is_protected_owner_only(attributes)});
  return CreateFileW(path, access, share, attributes, disposition, flags, model);
}

TEST_F(WindowsFiles, TheCallsMade) {
  // Wine can make neither symbolic links nor junctions and reports every DACL as it
  // likes, so what is asked of the system is checked here.
  open_file_call = watched_open;
  const fs::path key = folder_ / L"device.key";
  const fs::path session = folder_ / L"session.qvcs1";
  // Each of the four steps opens one file, which gives the indices 0 to 3 below. The session file
  // does not exist yet, so the rewrite creates it.
  ASSERT_TRUE(create_owner_only_file(key, bytes_of("k")));
  ASSERT_TRUE(rewrite_owner_only_file(session, bytes_of("s")));
  ASSERT_TRUE(read_regular_file(key, 10));
  ASSERT_TRUE(zero_and_remove_file(session));
  // The pointer is global: put back so that later tests open files directly.
  open_file_call = CreateFileW;
  ASSERT_EQ(open_calls.size(), 4u);

  const OpenCall& create = open_calls[0];
  EXPECT_EQ(create.path, key.native());
  EXPECT_EQ(create.disposition, DWORD{CREATE_NEW});
  EXPECT_TRUE(create.flags & FILE_FLAG_OPEN_REPARSE_POINT);
  EXPECT_TRUE(create.protected_owner_only);

  const OpenCall& rewrite = open_calls[1];
  // OPEN_ALWAYS leaves an existing file's content in place, so its old size can be read and the
  // leftover zeroed; a truncating disposition would drop the content unzeroed.
  EXPECT_EQ(rewrite.disposition, DWORD{OPEN_ALWAYS});
  EXPECT_TRUE(rewrite.flags & FILE_FLAG_OPEN_REPARSE_POINT);
  EXPECT_TRUE(rewrite.protected_owner_only);  // when it creates the file
  EXPECT_TRUE(rewrite.access & WRITE_DAC);     // to set it again on an existing one

  const OpenCall& read = open_calls[2];
  EXPECT_FALSE(read.flags & FILE_FLAG_OPEN_REPARSE_POINT);  // reading follows links

  const OpenCall& remove = open_calls[3];
  EXPECT_TRUE(remove.flags & FILE_FLAG_OPEN_REPARSE_POINT);
  // Needed to mark the file for deletion through the handle that wrote the zeros.
  EXPECT_TRUE(remove.access & DELETE);
}

TEST(OwnerOnlyAccess, ProtectedOneEntryForTheCurrentUser) {
  auto access = OwnerOnlyAccess::for_current_user();
  ASSERT_TRUE(access) << access.error().text;
  SECURITY_DESCRIPTOR* descriptor = (*access)->descriptor();
  ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  // Protected means that inheritable entries of the parent folder are not added to the list.
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  EXPECT_TRUE(control & SE_DACL_PRESENT);
  EXPECT_FALSE((*access)->creation_attributes()->bInheritHandle);

  ACL* acl = (*access)->access_list();
  ASSERT_EQ(acl->AceCount, 1);
  void* entry = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, &entry));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(allowed->Header.AceFlags, 0);  // neither inherited nor inheritable
  EXPECT_EQ(allowed->Mask, DWORD{FILE_ALL_ACCESS});

  // The SID is the token's user.
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // Room for the TOKEN_USER and the SID it points to, which lies in this same buffer; a SID takes
  // at most 68 bytes.
  std::vector<std::uint8_t> user(256);
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
  CloseHandle(token);
  // SidStart is the first part of a SID stored inside the entry itself, so its address serves as
  // the SID pointer.
  EXPECT_TRUE(EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
}

}  // namespace
}  // namespace quelvar::platform
