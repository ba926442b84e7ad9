#pragma once
// The three standard streams as quelvar finds them at start. A stream its caller
// closed is not left as a free number: the next file or socket opened would take it,
// and a result meant for standard output would go into, say, the HTTP client's
// socket. Each closed one is taken by the null device, opened close-on-exec (so the
// child of `run` still finds the stream closed, as it was given) and in the mode
// that makes every use of it fail with a bad-descriptor error, as using the closed
// stream would have.

#include "platform/system_error.h"

namespace quelvar::platform {

/// Fills each closed standard descriptor as above and remembers which were closed.
/// Called first thing in main, before anything opens a file or socket. false when a
/// closed one could not be filled (the caller must not go on).
[[nodiscard]] bool guard_standard_streams();

/// Whether standard output was closed when the guard ran.
bool standard_output_was_closed();
/// Nothing when standard output was open at start; otherwise the platform's
/// bad-descriptor error, which writing to the closed stream would have given.
SystemResult<void> require_standard_output();

/// Whether standard output is an interactive terminal.
bool standard_output_is_terminal();

}  // namespace quelvar::platform
