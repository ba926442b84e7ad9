#include "platform/system_error_windows.h"

#include <windows.h>

#include <string>

#include "foundation/os_error_text.h"
#include "foundation/utf8.h"

namespace quelvar::platform {

SystemError windows_error(unsigned long code) {
  wchar_t* text = nullptr;
  // English text where the system has it, so that a message reads the same on every
  // installation; the user's own language otherwise.
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0)
    length = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring_view wide(text != nullptr ? text : L"", length);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' '))
    wide.remove_suffix(1);
  std::string description = wide.empty() ? "Unknown error" : foundation::wide_to_utf8(wide);
  if (text != nullptr) LocalFree(text);
  return {SystemError::Kind::System, code, foundation::os_error_text(description, code)};
}

SystemError last_windows_error() { return windows_error(GetLastError()); }

}  // namespace quelvar::platform
