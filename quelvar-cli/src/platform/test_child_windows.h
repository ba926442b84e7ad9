#pragma once
// Test helper for the Windows platform tests: runs this very test program again as a
// child that does one thing (named by QUELVAR_PLATFORM_CHILD, handled at its start in
// standard_streams_windows_test.cpp) with chosen standard handles, and collects what
// it writes.

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace quelvar::platform::testing {

struct ChildRun {
  DWORD exit_code = 0xFFFFFFFF;
  std::string out;
  std::string err;
};

/// How the child's standard output is given.
enum class ChildOutput { Pipe, None, StaleValue };

inline std::wstring this_program() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

inline std::string read_until_closed(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

/// Runs the child `mode` with arguments_text appended to its command line as written,
/// input on its standard input (none when input_given is false) and its output as asked.
inline ChildRun run_child(const std::wstring& mode, const std::wstring& arguments_text, const std::string& input,
                          bool input_given = true, ChildOutput output = ChildOutput::Pipe) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr, err_read, err_write;
  CreatePipe(&in_read, &in_write, &inheritable, 0);
  CreatePipe(&out_read, &out_write, &inheritable, 0);
  CreatePipe(&err_read, &err_write, &inheritable, 0);
  for (HANDLE own : {in_write, out_read, err_read}) SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input_given ? in_read : nullptr;
  startup.hStdOutput = output == ChildOutput::Pipe ? out_write
                       : output == ChildOutput::None ? nullptr
                                                     : reinterpret_cast<HANDLE>(std::uintptr_t{0x7f0});
  startup.hStdError = err_write;
  SetEnvironmentVariableW(L"QUELVAR_PLATFORM_CHILD", mode.c_str());
  std::wstring command_line = L"\"" + this_program() + L"\" " + arguments_text;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process);
  SetEnvironmentVariableW(L"QUELVAR_PLATFORM_CHILD", nullptr);
  for (HANDLE child_end : {in_read, out_write, err_write}) CloseHandle(child_end);
  ChildRun run;
  if (started) {
    std::thread out_reader([&] { run.out = read_until_closed(out_read); });
    std::thread err_reader([&] { run.err = read_until_closed(err_read); });
    DWORD written = 0;
    if (!input.empty()) WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(in_write);
    in_write = nullptr;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    out_reader.join();
    err_reader.join();
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  if (in_write != nullptr) CloseHandle(in_write);
  CloseHandle(out_read);
  CloseHandle(err_read);
  return run;
}

}  // namespace quelvar::platform::testing
