#pragma once
// A process that holds secrets (the session's token and vault key, the device key, a
// password) must not leave them in a core file or open its memory to another process
// of the same user.

#include "platform/system_error.h"

namespace quelvar::platform {

/// Marks the process non-dumpable (no core file; its memory and /proc entries closed to
/// other processes of the user) and sets its soft core size limit to 0, for a system
/// that dumps non-dumpable processes all the same (a core handler with
/// suid_dumpable 2 honours the limit). The limit it started with is kept, so that
/// programs the process starts get it back (restore_starting_core_limit).
SystemResult<void> keep_secrets_out_of_core_dumps();

/// In a freshly forked child, before it executes another program: gives back the
/// soft core size limit the process started with, if it was lowered. Async-signal-safe.
void restore_starting_core_limit();

}  // namespace quelvar::platform
