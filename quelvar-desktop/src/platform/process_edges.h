#pragma once
// The host's few edges with the operating system: its standard streams, its command
// line and its environment. One implementation per platform (process_edges_posix.cpp,
// process_edges_windows.cpp); nothing else in the host differs between platforms.

#include <optional>
#include <string>
#include <vector>

namespace quelvar_desktop::platform {

/// Readies the standard streams for binary frames before the first byte moves.
/// POSIX: a closed output becomes a write error instead of SIGPIPE. Windows: all three
/// streams in binary mode, so no CR LF translation and no Ctrl-Z end of input.
void prepare_standard_streams();

/// The arguments after the program name, as UTF-8. On Windows they come from the wide
/// command line; an argument that is not valid UTF-16 comes out as ill-formed UTF-8,
/// just as a POSIX argument that is not valid UTF-8 stays ill-formed.
std::vector<std::string> command_line_arguments(int argc, char** argv);

/// An environment variable as UTF-8, or nothing when it is not set. On Windows it is
/// read with the wide functions; a value that is not valid UTF-16 comes out as
/// ill-formed UTF-8, which the callers treat as "not valid Unicode".
std::optional<std::string> environment_variable(const char* name);

}  // namespace quelvar_desktop::platform
