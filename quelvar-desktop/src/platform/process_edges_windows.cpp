// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>

#include "platform/process_edges.h"
#include "foundation/utf8.h"

namespace quelvar_desktop::platform {

void prepare_standard_streams() {
  // Text mode would turn LF into CR LF on output and end input at a Ctrl-Z byte, and a
  // frame's length prefix may hold either.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// The C runtime's descriptors take a count that fits an unsigned int; a larger request
// is served in part, as a short read or write may always be.
quelvar::foundation::Result<std::size_t, ErrorNumber> read_some(int descriptor, std::uint8_t* data, std::size_t size) {
  for (;;) {
    const int n = _read(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return ErrorNumber{errno};
  }
}

quelvar::foundation::Result<std::size_t, ErrorNumber> write_some(int descriptor, const std::uint8_t* data,
                                                                  std::size_t size) {
  for (;;) {
    const int n = _write(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return ErrorNumber{errno};
  }
}

std::vector<std::string> command_line_arguments(int, char**) {
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count),
                                                          &LocalFree);
  std::vector<std::string> args;
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(quelvar::foundation::wide_to_utf8(wide.get()[i]));
  return args;
}

std::optional<std::string> environment_variable(const char* name) {
  const std::wstring wide_name = quelvar::foundation::utf8_to_wide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set and empty
    }
    if (n < value.size()) {
      value.resize(n);
      return quelvar::foundation::wide_to_utf8(value);
    }
    value.assign(n, L'\0');  // n counts the terminating null when the buffer is short
  }
}

}  // namespace quelvar_desktop::platform
