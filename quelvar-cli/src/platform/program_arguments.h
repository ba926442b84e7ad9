#pragma once
// The arguments quelvar was started with, as UTF-8 text, taken once at start.

#include <string>
#include <vector>

namespace quelvar::platform {

/// The arguments after the program's name. POSIX: argv as given. Windows: the wide
/// command line, split as the C runtime splits it, each argument converted to UTF-8;
/// one that is not valid UTF-16 keeps bytes no UTF-8 reader accepts, so the rules for
/// text that is not valid Unicode apply to it as to invalid UTF-8 on POSIX.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace quelvar::platform
