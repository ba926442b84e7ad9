// install-host.cmd as shipped beside quelvar-desktop.exe: the registry keys it writes,
// the manifests they name, the host started from there the way a Chromium-family
// browser starts it, and an uninstall that leaves the registry as it found it.

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/windows_test_process.h"
#include "test_streams.h"

namespace quelvar_desktop {
namespace {

namespace fs = std::filesystem;
using testing::frame;
using testing::ProcessRun;
using testing::run_process;

// The manifest checks below spell out this id and the Firefox one as narrow literals, so a change
// here must be made there as well.
const std::wstring kChromeId = L"abcdefghijklmnopabcdefghijklmnop";
const std::wstring kFirefoxId = L"desktop@quelvar.com";
// Starts with a backslash because it is appended directly to a browser's key.
const std::wstring kHostKey = L"\\NativeMessagingHosts\\com.quelvar.desktop";
// These carry no root, so callers put HKCU or HKLM in front. Only the Mozilla key leads to a
// manifest with allowed_extensions.
const wchar_t* const kBrowserKeys[] = {L"Software\\Google\\Chrome", L"Software\\Chromium",
                                       L"Software\\Microsoft\\Edge", L"Software\\Mozilla"};

std::wstring system_program(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // The count returned leaves out the terminating null, so it is the length of the folder's name.
  return std::wstring(folder, n) + L"\\" + name;
}

// A fresh folder under the temporary folder, holding what the archive ships.
fs::path install_folder(const std::wstring& name) {
  wchar_t temp[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, temp);
  const fs::path folder = fs::path(std::wstring(temp, n)) / name;
  // Clears what a run that ended early left behind; copy_file below throws if its target already
  // exists.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path built = testing::test_program_folder();
  for (const wchar_t* file : {L"quelvar-desktop.exe", L"install-host.cmd", L"chromium-host.json.in",
                              L"firefox-host.json.in"}) {
    fs::copy_file(built / file, folder / file);
  }
  return folder;
}

// cmd.exe /d /s /c ""<program>" <args>": /s takes the outer quotes away and keeps the
// rest as written, which is how Chromium-family browsers start a host.
ProcessRun run_through_cmd(const fs::path& program, const std::wstring& args, const std::string& input = "") {
  const std::wstring cmd = system_program(L"cmd.exe");
  // For C:\q\host.exe and the argument a, cmd.exe gets ""C:\q\host.exe" a" and, once /s has
  // dropped the outer pair, runs "C:\q\host.exe" a. The inner quotes keep an ampersand in the path
  // from ending the command. /d skips AutoRun commands, which could add output of their own.
  return run_process(L"cmd.exe /d /s /c \"\"" + program.wstring() + L"\" " + args + L"\"", input, cmd.c_str());
}

ProcessRun reg(const std::wstring& args) {
  const std::wstring program = system_program(L"reg.exe");
  return run_process(L"reg.exe " + args, "", program.c_str());
}

// The whole of one registry tree as reg.exe exports it, through a file in `scratch`.
std::string export_tree(const std::wstring& root, const fs::path& scratch) {
  const fs::path file = scratch / L"export.reg";
  // Without this, a failed export would leave the previous one to be read as if it were current.
  fs::remove(file);
  // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  // /reg:64 picks the 64-bit view of the registry, as the queries below do.
  EXPECT_EQ(reg(L"export \"" + root + L"\\Software\" \"" + file.wstring() + L"\" /y /reg:64").exit_code, 0u);
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The default value of a key, from `reg query`'s listing.
std::wstring default_value(const std::wstring& key) {
  const ProcessRun run = reg(L"query \"" + key + L"\" /ve /reg:64");
  if (run.exit_code != 0) return L"";
  // The listing shows name, type and data, four spaces apart. Searching for the type and its
  // spaces leaves the data next, up to the line end.
  const std::string marker = "REG_SZ    ";
  const std::size_t at = run.out.find(marker);
  // A missing key and a default value of another type both give an empty string, which the install
  // test then fails on as a path that does not exist.
  if (at == std::string::npos) return L"";
  std::string value = run.out.substr(at + marker.size());
  value = value.substr(0, value.find_first_of("\r\n"));
  return quelvar::foundation::utf8_to_wide(value);
}

bool key_exists(const std::wstring& key) { return reg(L"query \"" + key + L"\" /reg:64").exit_code == 0; }

std::string read_file(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, not as an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// PING and VAULT_STATUS through cmd.exe, as a Chromium-family browser sends them.
void expect_host_answers(const fs::path& host) {
  const ProcessRun run =
      run_through_cmd(host, L"chrome-extension://" + kChromeId + L"/ --parent-window=65552",
                      frame(R"(["PING","1"])") + frame(R"(["VAULT_STATUS","2"])"));
  EXPECT_EQ(run.exit_code, 0u) << run.err;
  EXPECT_EQ(run.err, "");
  // An ASSERT in this helper returns from the helper only; the calling test goes on.
  ASSERT_GT(run.out.size(), 4u) << run.out;
  std::size_t first = 0;
  // The prefix is little-endian, so the bytes are taken from the last to the first: 0A 02 00 00
  // gives 2 * 256 + 10 = 522. The cast keeps a byte of 0x80 or more from being sign-extended.
  for (int i = 3; i >= 0; --i) first = first << 8 | static_cast<std::uint8_t>(run.out[i]);
  ASSERT_GT(run.out.size(), 8 + first) << run.out;
  const auto ping = nlohmann::json::parse(run.out.substr(4, first));
  // The second payload starts after two prefixes and the first payload, at 530 when the first is
  // 522 bytes long. Its own prefix is not read, but parse throws on anything after the JSON value,
  // so extra output would still fail the test.
  const auto status = nlohmann::json::parse(run.out.substr(8 + first));
  EXPECT_EQ(ping["ok"], true);
  EXPECT_EQ(ping["request_id"], "1");
  EXPECT_EQ(status["message"], "Cofre desktop bloqueado em RAM");
  EXPECT_EQ(status["request_id"], "2");
}

TEST(WindowsHostRegistration, PerUserInstallStartUninstall) {
  // cmd.exe reads & and ^ (and % on Windows) in a path as commands unless quoted.
  const fs::path folder = install_folder(L"Quelvar host &1^x");
  const fs::path script = folder / L"install-host.cmd";
  // The snapshot covers all of HKCU\Software, so the comparisons below hold only while no other
  // program writes there.
  const std::string before = export_tree(L"HKCU", folder);
  const std::wstring install =
      L"install --chrome-extension-id " + kChromeId + L" --firefox-extension-id " + kFirefoxId;

  const ProcessRun installed = run_through_cmd(script, install);
  ASSERT_EQ(installed.exit_code, 0u) << installed.out << installed.err;
  const std::string after_install = export_tree(L"HKCU", folder);
  const std::string chromium_manifest = read_file(folder / L"com.quelvar.desktop.chromium.json");

  for (const wchar_t* browser : kBrowserKeys) {
    const std::wstring key = L"HKCU\\" + std::wstring(browser) + kHostKey;
    const fs::path manifest_path = default_value(key);
    SCOPED_TRACE(quelvar::foundation::wide_to_utf8(key));
    // Stops before the manifest is parsed, since parsing an empty text would throw.
    ASSERT_TRUE(fs::exists(manifest_path));
    EXPECT_EQ(manifest_path.parent_path(), folder);
    const auto manifest = nlohmann::json::parse(read_file(manifest_path));
    EXPECT_EQ(manifest["name"], "com.quelvar.desktop");
    // Joining works for both forms of path: a relative one is taken from the manifest's folder, an
    // absolute one replaces it.
    const fs::path host = manifest_path.parent_path() / fs::path(manifest["path"].get<std::string>());
    EXPECT_TRUE(fs::equivalent(host, folder / L"quelvar-desktop.exe"));
    // The wstring makes this compare characters; two wchar_t pointers would compare addresses.
    if (std::wstring(browser) == L"Software\\Mozilla") {
      EXPECT_EQ(manifest["allowed_extensions"], nlohmann::json::array({"desktop@quelvar.com"}));
    } else {
      EXPECT_EQ(manifest["allowed_origins"],
                nlohmann::json::array({"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"}));
    }
  }
  expect_host_answers(folder / L"quelvar-desktop.exe");

  // A second install leaves the same registry and manifests.
  ASSERT_EQ(run_through_cmd(script, install).exit_code, 0u);
  // Equal trees show that installing over an existing install adds and changes nothing.
  EXPECT_EQ(export_tree(L"HKCU", folder), after_install);
  EXPECT_EQ(read_file(folder / L"com.quelvar.desktop.chromium.json"), chromium_manifest);

  const ProcessRun removed = run_through_cmd(script, L"uninstall");
  EXPECT_EQ(removed.exit_code, 0u) << removed.err;
  for (const wchar_t* browser : kBrowserKeys) {
    EXPECT_FALSE(key_exists(L"HKCU\\" + std::wstring(browser) + kHostKey));
  }
  EXPECT_FALSE(fs::exists(folder / L"com.quelvar.desktop.chromium.json"));
  EXPECT_FALSE(fs::exists(folder / L"com.quelvar.desktop.firefox.json"));
  // Stricter than the key checks above: a parent key created by the install and left behind empty
  // would show up here too.
  EXPECT_EQ(export_tree(L"HKCU", folder), before);
  fs::remove_all(folder);
}

TEST(WindowsHostRegistration, HostStartsFromAFolderNamedWithCmdMetacharacters) {
  // The script is not run here, so nothing is registered; only cmd.exe's handling of the host's
  // path is tested, with a percent sign added.
  const fs::path folder = install_folder(L"Quelvar q&1%x^y");
  expect_host_answers(folder / L"quelvar-desktop.exe");
  fs::remove_all(folder);
}

TEST(WindowsHostRegistration, IdsThatAreNotExtensionIdsAreRefused) {
  // Ids are pasted into the manifests' JSON text, and cmd.exe reads some characters as
  // commands: only the ids' own alphabets pass.
  const fs::path folder = install_folder(L"Quelvar ids");
  // Each entry is appended to the install command. The last one gives the option without any
  // value.
  const std::wstring refused[] = {
      L"--chrome-extension-id ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP",   // upper case
      L"--chrome-extension-id abcdefghijklmnopabcdefghijklmno",    // 31 letters
      L"--chrome-extension-id abcdefghijklmnopabcdefghijklmnopa",  // 33 letters
      L"--chrome-extension-id abcdefghijklmnopabcdefghijklmnoz",   // past p
      L"--firefox-extension-id a,b",
      L"--firefox-extension-id \"x^&echo injected\"",
      L"--chrome-extension-id",
  };
  for (const std::wstring& args : refused) {
    const ProcessRun run = run_through_cmd(folder / L"install-host.cmd", L"install " + args);
    EXPECT_EQ(run.exit_code, 2u) << quelvar::foundation::wide_to_utf8(args);
    // If cmd.exe ran the part after the ampersand as a command, its echo would print this word.
    EXPECT_EQ(run.out.find("injected"), std::string::npos) << run.out;
  }
  EXPECT_FALSE(fs::exists(folder / L"com.quelvar.desktop.chromium.json"));
  EXPECT_FALSE(fs::exists(folder / L"com.quelvar.desktop.firefox.json"));
  run_through_cmd(folder / L"install-host.cmd", L"uninstall");  // in case one got through
  fs::remove_all(folder);
}

// Writing to HKLM and Program Files takes administrator rights, so the accepted half passes only
// in an elevated process.
TEST(WindowsHostRegistration, MachineWideOnlyFromProgramFiles) {
  const std::wstring install = L"install --machine --chrome-extension-id " + kChromeId;
  const fs::path writable = install_folder(L"Quelvar machine");
  // The export file goes into the temporary folder, which must therefore outlive the last
  // comparison.
  const std::string before = export_tree(L"HKLM", writable);

  const ProcessRun refused = run_through_cmd(writable / L"install-host.cmd", install);
  EXPECT_EQ(refused.exit_code, 2u);
  EXPECT_NE(refused.err.find("Program Files"), std::string::npos) << refused.err;
  EXPECT_FALSE(key_exists(L"HKLM\\Software\\Google\\Chrome" + kHostKey));

  wchar_t program_files[MAX_PATH];
  // ProgramW6432 names the 64-bit Program Files even for a 32-bit process. A result of 0 means it
  // is not set.
  const DWORD n = GetEnvironmentVariableW(L"ProgramW6432", program_files, MAX_PATH);
  ASSERT_GT(n, 0u);
  const fs::path folder = fs::path(std::wstring(program_files, n)) / L"Quelvar Test";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(writable)) {
    // Leaves out export.reg, which the snapshot above wrote into this folder, so that only the
    // shipped files are copied.
    if (entry.path().extension() != L".reg") fs::copy_file(entry.path(), folder / entry.path().filename());
  }

  const ProcessRun installed = run_through_cmd(folder / L"install-host.cmd", install);
  ASSERT_EQ(installed.exit_code, 0u) << installed.err;
  // Mozilla is left out because the command gives only a Chrome extension id.
  for (const wchar_t* browser : {L"Software\\Google\\Chrome", L"Software\\Chromium", L"Software\\Microsoft\\Edge"}) {
    EXPECT_EQ(fs::path(default_value(L"HKLM\\" + std::wstring(browser) + kHostKey)),
              folder / L"com.quelvar.desktop.chromium.json");
  }

  // Uninstall needs --machine as well, to act on the keys under HKLM.
  EXPECT_EQ(run_through_cmd(folder / L"install-host.cmd", L"uninstall --machine").exit_code, 0u);
  EXPECT_EQ(export_tree(L"HKLM", writable), before);
  fs::remove_all(folder);
  fs::remove_all(writable);
}

}  // namespace
}  // namespace quelvar_desktop
