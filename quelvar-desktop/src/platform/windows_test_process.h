#pragma once
// Test helper for the Windows build: starts a program the way a browser does, with
// its standard streams on real pipes, writes the input, closes it, and collects both
// outputs and the exit code.

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/utf8.h"

namespace quelvar_desktop::testing {

struct ProcessRun {
  DWORD exit_code = 0xFFFFFFFF;
  std::string out;
  std::string err;
};

/// The folder of the running test program, with a trailing backslash.
inline std::wstring test_program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

/// The host program built beside the tests.
inline std::wstring host_program_path() { return test_program_folder() + L"quelvar-desktop.exe"; }

/// Reads a pipe until its writer is gone.
inline std::string read_pipe(HANDLE pipe) {
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

/// Runs `command_line` (parsed by the program itself, as Windows does) with `input` on
/// its standard input. `application` names the program when the command line alone
/// should not decide it (as for cmd.exe). With `close_output_first`, the reading end of
/// its standard output is closed before anything is written, as by a browser that went
/// away.
inline ProcessRun run_process(std::wstring command_line, const std::string& input,
                              const wchar_t* application = nullptr, bool close_output_first = false) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write, err_read, err_write;
  if (!CreatePipe(&in_read, &in_write, &inheritable, 0) || !CreatePipe(&out_read, &out_write, &inheritable, 0) ||
      !CreatePipe(&err_read, &err_write, &inheritable, 0)) {
    return {};
  }
  // Only the child's ends are inherited.
  for (HANDLE own : {in_write, out_read, err_read}) SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(application, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(in_read);
  CloseHandle(out_write);
  CloseHandle(err_write);
  ProcessRun run;
  if (!started) {
    CloseHandle(in_write);
    CloseHandle(out_read);
    CloseHandle(err_read);
    return run;
  }
  if (close_output_first) {
    CloseHandle(out_read);
    out_read = nullptr;
  }
  // Inputs may exceed the pipe's buffer: write while the outputs are drained.
  std::thread writer([&] {
    std::size_t done = 0;
    DWORD n = 0;
    while (done < input.size() &&
           WriteFile(in_write, input.data() + done, static_cast<DWORD>(input.size() - done), &n, nullptr)) {
      done += n;
    }
    CloseHandle(in_write);
  });
  std::thread error_reader([&] { run.err = read_pipe(err_read); });
  if (out_read != nullptr) run.out = read_pipe(out_read);
  writer.join();
  error_reader.join();
  if (out_read != nullptr) CloseHandle(out_read);
  CloseHandle(err_read);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &run.exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

/// `"program" args` as a command line; `args` is passed as written.
inline std::wstring command_line_of(const std::wstring& program, const std::wstring& args) {
  return L"\"" + program + L"\"" + (args.empty() ? L"" : L" " + args);
}

}  // namespace quelvar_desktop::testing
