/*
 * Checks the search at two levels. A table feeds invented PATH and PATHEXT values to the pure
 * candidate function and compares whole lists, so order counts as well as content. The second test
 * makes real files in a temporary folder and runs find_program against them. That one changes the
 * current folder and environment of the whole process, so it saves them first and puts them back
 * at the end.
 */
#include "platform/program_search_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

namespace quelvar::platform {
namespace {

TEST(ProgramSearch, CandidatesFollowPathAndPathext) {
  struct Case {
    const wchar_t* program;
    const wchar_t* path;
    const wchar_t* pathext;
    std::vector<std::wstring> candidates;
  };
  // In the first case folders form the outer loop and extensions the inner one, so both names in
  // C:\a come before those in C:\b\. A separator is added to the first folder and not doubled in
  // the second.
  const Case cases[] = {
      {L"tool", L"C:\\a;C:\\b\\", L".EXE;.BAT", {L"C:\\a\\tool.EXE", L"C:\\a\\tool.BAT", L"C:\\b\\tool.EXE", L"C:\\b\\tool.BAT"}},
      // Never the current folder unless PATH names it; empty folders are skipped.
      {L"tool", L";C:\\a;;", L".EXE", {L"C:\\a\\tool.EXE"}},
      {L"tool", L".;C:\\a", L".EXE", {L".\\tool.EXE", L"C:\\a\\tool.EXE"}},
      {L"tool", L"", L".EXE", {}},
      {L"tool", L"\"C:\\x;y\";C:\\a", L".EXE", {L"C:\\x;y\\tool.EXE", L"C:\\a\\tool.EXE"}},
      // An extension of PATHEXT, in any case, is tried as it is.
      {L"tool.exe", L"C:\\a", L".COM;.EXE", {L"C:\\a\\tool.exe"}},
      {L"tool.v2", L"C:\\a", L".EXE", {L"C:\\a\\tool.v2.EXE"}},
      {L"tool", L"C:\\a", L"", {L"C:\\a\\tool.COM", L"C:\\a\\tool.EXE", L"C:\\a\\tool.BAT", L"C:\\a\\tool.CMD"}},
      // Only extensions CreateProcess starts: scripts and documents are passed over.
      {L"tool", L"C:\\a", L".JS;.exe;.VBS;.PY;.MSC;.cmd", {L"C:\\a\\tool.exe", L"C:\\a\\tool.cmd"}},
      {L"tool", L"C:\\a", L".JS;.VBS", {L"C:\\a\\tool.COM", L"C:\\a\\tool.EXE", L"C:\\a\\tool.BAT", L"C:\\a\\tool.CMD"}},
      {L"tool.js", L"C:\\a", L".JS;.EXE", {L"C:\\a\\tool.js.EXE"}},
      {L"tool", L"C:\\a", L".EXEC;.EX", {L"C:\\a\\tool.COM", L"C:\\a\\tool.EXE", L"C:\\a\\tool.BAT", L"C:\\a\\tool.CMD"}},
      // A folder in the name: as given.
      {L".\\tool", L"C:\\a", L".EXE", {L".\\tool.EXE"}},
      {L"sub/tool.bat", L"C:\\a", L".EXE;.BAT", {L"sub/tool.bat"}},
      {L"D:tool", L"C:\\a", L".EXE", {L"D:tool.EXE"}},
      {L"", L"C:\\a", L".EXE", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(program_search_candidates(c.program, c.path, c.pathext), c.candidates) << c.program << " " << c.path;
}

TEST(ProgramSearch, FindsOnPathButNotInTheCurrentFolder) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  const auto root = std::filesystem::temp_directory_path() / ("quelvar_search_" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(root / "here");
  std::filesystem::create_directories(root / "bin" / "qv-tool.exe");  // a folder is no program
  std::filesystem::create_directories(root / "more");
  // This file sits in what becomes the current folder, so a search that looked there first would
  // return it.
  std::ofstream(root / "here" / "qv-tool.exe") << "planted";
  std::ofstream(root / "more" / "qv-tool.cmd") << "@exit /b 0";

  wchar_t saved_folder[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved_folder);
  wchar_t saved_path[32768];
  // A result of 0 makes the restore at the end remove the variable instead of setting it.
  const DWORD had_path = ::GetEnvironmentVariableW(L"PATH", saved_path, 32768);
  wchar_t saved_pathext[32768];
  const DWORD had_pathext = ::GetEnvironmentVariableW(L"PATHEXT", saved_pathext, 32768);
  ::SetCurrentDirectoryW((root / "here").c_str());
  ::SetEnvironmentVariableW(L"PATHEXT", L".EXE;.CMD");

  ::SetEnvironmentVariableW(L"PATH", (root / "bin").c_str());
  // The only candidates are in bin: qv-tool.EXE is there but is a folder, and qv-tool.CMD does not
  // exist.
  EXPECT_EQ(find_program(L"qv-tool"), std::nullopt);
  ::SetEnvironmentVariableW(L"PATH", ((root / "bin").wstring() + L";" + (root / "more").wstring()).c_str());
  // The result is the candidate as built, with PATHEXT's ".CMD", though the file was created as
  // ".cmd": file lookup ignores case here.
  EXPECT_EQ(find_program(L"qv-tool"), (root / "more" / "qv-tool.CMD").wstring());
  // With a folder in the name PATH is not used, so the path resolves against the current folder
  // and finds the file there.
  EXPECT_EQ(find_program(L".\\qv-tool"), std::wstring(L".\\qv-tool.EXE"));

  // A script earlier on PATH, of a type PATHEXT lists, does not hide the program.
  std::filesystem::create_directories(root / "scripts");
  std::ofstream(root / "scripts" / "qv-tool.js") << "WScript.Echo('no')";
  ::SetEnvironmentVariableW(L"PATHEXT", L".JS;.EXE");
  ::SetEnvironmentVariableW(L"PATH", ((root / "scripts").wstring() + L";" + (root / "here").wstring()).c_str());
  // With .JS dropped, the scripts folder offers only qv-tool.EXE, which is absent, so the search
  // moves on to the next folder.
  EXPECT_EQ(find_program(L"qv-tool"), (root / "here" / "qv-tool.EXE").wstring());

  ::SetCurrentDirectoryW(saved_folder);
  ::SetEnvironmentVariableW(L"PATH", had_path ? saved_path : nullptr);
  ::SetEnvironmentVariableW(L"PATHEXT", had_pathext ? saved_pathext : nullptr);
  // Comes after the current folder is restored, since Windows does not remove a folder that is a
  // process's current one.
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quelvar::platform
