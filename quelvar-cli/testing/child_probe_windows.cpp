// The child the tests of `run` start on Windows. It reports what it received and ends
// as told:
//
//   args OUT ARG...         writes ARG... as the C runtime split them, a line break,
//                           then as CommandLineToArgvW splits them (UTF-8, each ended
//                           by a NUL)
//   env OUT                 writes its environment block, one entry a line (UTF-8)
//   exit CODE               ends with CODE (decimal, or hexadecimal after 0x)
//   handle VALUE            ends with 0 when VALUE is no handle of its own, 1 when it is
//   tie OUT                 runs "spawn OUT" as quelvar runs its child, and waits
//   spawn OUT               starts "sleep" on its own, writes "<own pid> <its pid>" to
//                           OUT, and sleeps
//   sleep                   sleeps for a minute
//   exit-after MS           sleeps MS milliseconds and ends with 0
//   interrupt               on a console of its own, sends itself Ctrl-C with and
//                           without quelvar's handler in place: ends with 0 when the
//                           handler took it and only it, 3 when there is no console

#include <winsock2.h>  // before windows.h, which would bring in the old winsock.h Asio cannot use
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "platform/child_launch_windows.h"
#include "platform/child_process.h"

namespace {

std::string utf8(std::wstring_view wide) {
  std::string text(wide.size() * 3, '\0');
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                                      static_cast<int>(text.size()), nullptr, nullptr);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

std::wstring own_path() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

int write_file(const wchar_t* path, const std::string& bytes) {
  const HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 70;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok && written == bytes.size() ? 0 : 71;
}

int report_arguments(int argc, wchar_t** argv) {
  std::string report;
  for (int i = 3; i < argc; ++i) report += utf8(argv[i]) + '\0';
  report += '\n';
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 3; i < count; ++i) report += utf8(split[i]) + '\0';
  ::LocalFree(split);
  return write_file(argv[2], report);
}

int report_environment(const wchar_t* out) {
  std::string report;
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) report += utf8(entry) + '\n';
  ::FreeEnvironmentStringsW(block);
  return write_file(out, report);
}

int run_tied(const wchar_t* out) {
  asio::io_context context;
  int status = 80;
  const std::string probe = utf8(own_path());
  const std::vector<std::string> args = {"spawn", utf8(out)};
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        auto ended = co_await quelvar::platform::run_child_process(probe, args, {});
        status = ended.ok() ? *ended : 81;
      },
      asio::detached);
  context.run();
  return status;
}

int spawn_and_sleep(const wchar_t* out) {
  std::wstring command_line = L"\"" + own_path() + L"\" sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &created))
    return 90;
  ::CloseHandle(created.hThread);
  ::CloseHandle(created.hProcess);
  const int written =
      write_file(out, std::to_string(::GetCurrentProcessId()) + " " + std::to_string(created.dwProcessId));
  if (written != 0) return written;
  ::Sleep(INFINITE);
  return 0;
}

volatile LONG interrupts_seen = 0;

// Installed before quelvar's handler, so called only for the events that one leaves.
BOOL WINAPI count_interrupt(DWORD) {
  ::InterlockedIncrement(&interrupts_seen);
  return TRUE;
}

// Sends Ctrl-C to this console and gives the handler thread time to run.
LONG interrupts_after_ctrl_c() {
  const LONG before = interrupts_seen;
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return -1;
  ::Sleep(300);
  return interrupts_seen - before;
}

int interrupt_self() {
  ::FreeConsole();
  if (!::AllocConsole()) return 3;
  ::SetConsoleCtrlHandler(count_interrupt, TRUE);
  if (interrupts_after_ctrl_c() != 1) return 3;  // events do not arrive here at all
  {
    const quelvar::platform::ConsoleInterruptsTaken taken;
    if (interrupts_after_ctrl_c() != 0) return 4;
  }
  return interrupts_after_ctrl_c() == 1 ? 0 : 5;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"args" && argc > 2) return report_arguments(argc, argv);
  if (mode == L"env" && argc > 2) return report_environment(argv[2]);
  if (mode == L"exit" && argc > 2) ::ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 0)));
  if (mode == L"handle" && argc > 2) {
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 0)));
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) ? 1 : 0;
  }
  if (mode == L"tie" && argc > 2) return run_tied(argv[2]);
  if (mode == L"spawn" && argc > 2) return spawn_and_sleep(argv[2]);
  if (mode == L"exit-after" && argc > 2) {
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    return 0;
  }
  if (mode == L"interrupt") return interrupt_self();
  if (mode == L"sleep") {
    ::Sleep(60000);
    return 0;
  }
  return 2;
}
