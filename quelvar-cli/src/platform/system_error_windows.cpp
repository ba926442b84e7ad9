#include "platform/system_error_windows.h"

#include <windows.h>

#include <string>

namespace quelvar::platform {

std::string system_error_text(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length > 0 && text != nullptr ? std::wstring(text, length) : L"Unknown error";
  if (text != nullptr) ::LocalFree(text);
  // The system's texts end in a line break.
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();

  std::string narrow;
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  if (size > 0) {
    narrow.resize(static_cast<std::size_t>(size));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size, nullptr,
                          nullptr);
  }
  return narrow + " (os error " + std::to_string(code) + ")";
}

CliError io_error_from_system(unsigned long code) { return CliError::io(system_error_text(code)); }

CliError io_error_from_last_error() { return io_error_from_system(::GetLastError()); }

}  // namespace quelvar::platform
