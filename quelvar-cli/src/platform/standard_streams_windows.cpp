#include "platform/standard_streams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/console_windows.h"
#include "platform/system_error_windows.h"

namespace quelvar::platform {
namespace {

bool output_was_closed = false;

// A standard handle its caller did not give (none, or a value that is no handle here)
// must not stay as a number: a handle opened later could take that very value, and a
// result meant for standard output would go into, say, a file or socket.
bool is_open(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  SetLastError(ERROR_SUCCESS);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == ERROR_SUCCESS;
}

}  // namespace

bool guard_standard_streams() {
  constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (const DWORD stream : kStreams) {
    if (is_open(GetStdHandle(stream))) continue;
    if (stream == STD_OUTPUT_HANDLE) output_was_closed = true;
    // No handle at all: every use fails with ERROR_INVALID_HANDLE, as using the closed
    // stream would have, and the child of `run` is given none either.
    SetStdHandle(stream, nullptr);
  }
  // The C runtime's streams in binary mode from the first byte: LF stays LF (no CR LF)
  // and Ctrl-Z is a byte like any other, not the end of input. A stream the runtime
  // has no descriptor for is left alone.
  for (FILE* stream : {stdin, stdout, stderr}) {
    const int descriptor = _fileno(stream);
    if (descriptor >= 0 && _get_osfhandle(descriptor) != -1) _setmode(descriptor, _O_BINARY);
  }
  return true;
}

bool standard_output_was_closed() { return output_was_closed; }

SystemResult<void> require_standard_output() {
  if (output_was_closed) return windows_error(ERROR_INVALID_HANDLE);
  return {};
}

bool standard_output_is_terminal() {
  return !output_was_closed && handle_is_terminal(GetStdHandle(STD_OUTPUT_HANDLE));
}

}  // namespace quelvar::platform
