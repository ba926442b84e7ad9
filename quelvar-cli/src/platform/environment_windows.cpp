#include "platform/environment.h"

#include <windows.h>

#include <vector>

#include "foundation/utf8.h"

namespace quelvar::platform {
namespace {

// Holds a value read from the environment (maybe a password) and wipes it.
struct WipedWideBuffer {
  std::vector<wchar_t> characters;
  ~WipedWideBuffer() { SecureZeroMemory(characters.data(), characters.size() * sizeof(wchar_t)); }
};

}  // namespace

std::optional<foundation::SecretString> environment_variable(const std::string& name) {
  // Names are ASCII; one that is not valid UTF-8 names nothing.
  if (!foundation::is_valid_utf8(name) || name.find('\0') != std::string::npos) return std::nullopt;
  const std::wstring wide_name = foundation::utf8_to_wide(name);
  WipedWideBuffer value;
  DWORD length = 0;
  // The variable may change between asking its length and reading it: asked again.
  for (DWORD room = 256;;) {
    value.characters.assign(room, L'\0');
    SetLastError(ERROR_SUCCESS);
    length = GetEnvironmentVariableW(wide_name.c_str(), value.characters.data(), room);
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    if (length < room) break;
    SecureZeroMemory(value.characters.data(), value.characters.size() * sizeof(wchar_t));
    room = length + 1;
  }
  foundation::SecretString text;
  foundation::append_utf16_as_utf8(std::wstring_view(value.characters.data(), length), text);
  // A lone surrogate came out as bytes no UTF-8 reader accepts: not valid Unicode,
  // which counts as not set, as invalid UTF-8 does elsewhere.
  if (!foundation::is_valid_utf8(text.view())) return std::nullopt;
  return text;
}

}  // namespace quelvar::platform
