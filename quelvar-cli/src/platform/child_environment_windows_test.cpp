#include "platform/child_environment_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvar::platform {
namespace {

std::vector<std::wstring> entries_of(const ChildEnvironmentBlock& block) {
  std::vector<std::wstring> entries;
  for (const wchar_t* entry = block.data(); *entry != L'\0'; entry += entries.back().size() + 1)
    entries.emplace_back(entry);
  return entries;
}

TEST(ChildEnvironment, InheritedInFullInjectedReplacingAnyCaseSortedAsWindowsWants) {
  // "_" sorts after the letters once upper-cased, so AB comes before a_b.
  // The literal's own terminator is the second NUL that ends the block.
  const wchar_t inherited[] = L"windir=C:\\windows\0a_b=1\0Path=C:\\bin\0=C:=C:\\work\0AB=2\0qv_token=old\0";
  const std::vector<ChildVariable> injected = {{"QV_TOKEN", "s3cr3t Jo\xc3\xa3o"}, {"WINDIR", "D:\\w"}};
  auto block = child_environment_block(inherited, injected);
  ASSERT_TRUE(block.ok());
  EXPECT_EQ(entries_of(*block), (std::vector<std::wstring>{L"=C:=C:\\work", L"AB=2", L"a_b=1", L"Path=C:\\bin",
                                                           L"QV_TOKEN=s3cr3t Jo\u00e3o", L"WINDIR=D:\\w"}));
  // The last entry's NUL, then the one that ends the block.
  ASSERT_GE(block->size(), 3u);
  EXPECT_EQ(std::wstring(block->end() - 3, block->end()), std::wstring(L"w\0\0", 3));
}

TEST(ChildEnvironment, EmptyAndInvalidInput) {
  const wchar_t empty[] = L"\0";
  auto nothing = child_environment_block(empty, {});
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(std::wstring(nothing->data(), nothing->size()), std::wstring(L"\0\0", 2));

  const std::vector<ChildVariable> bad[] = {{{"QV", "bad \xc3"}}, {{"QV", std::string_view("a\0b", 3)}}, {{"", "x"}}};
  for (const auto& injected : bad) {
    auto block = child_environment_block(empty, injected);
    ASSERT_FALSE(block.ok());
    EXPECT_EQ(block.error().kind, SystemError::Kind::InvalidUtf8);
  }
}

}  // namespace
}  // namespace quelvar::platform
