#pragma once
// The host's few edges with the operating system: its standard streams (their mode,
// and the reads and writes of frames), its command line and its environment. One implementation per platform (process_edges_posix.cpp,
// process_edges_windows.cpp); nothing else in the host differs between platforms.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/result.h"

namespace quelvar_desktop::platform {

/// A failed read or write as the system reports it: its error number (errno).
struct ErrorNumber {
  int value;
};

/// Reads what the descriptor gives next, at most size bytes, into data, a read
/// interrupted by a signal tried again: the number read (0 at the end of input).
quelvar::foundation::Result<std::size_t, ErrorNumber> read_some(int descriptor, std::uint8_t* data, std::size_t size);
/// Writes at most size bytes from data to the descriptor, a write interrupted by a
/// signal tried again: the number written (at least one when size is not 0).
quelvar::foundation::Result<std::size_t, ErrorNumber> write_some(int descriptor, const std::uint8_t* data,
                                                                  std::size_t size);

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
