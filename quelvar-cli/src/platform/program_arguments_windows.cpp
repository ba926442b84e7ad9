#include "platform/program_arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "foundation/utf8.h"

namespace quelvar::platform {

std::vector<std::string> program_arguments(int, char**) {
  // argv is the command line in the ANSI code page: characters outside it are lost
  // there, so the wide command line is split again.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(foundation::wide_to_utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace quelvar::platform
