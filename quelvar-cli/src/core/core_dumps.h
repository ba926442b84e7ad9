#pragma once
// A process that holds secrets (the session's token and vault key, the device key, a
// password) must not leave them in a core file or open its memory to another process
// of the same user.

#include "core/result.h"

namespace quelvar {

/// Marks the process non-dumpable (no core file; its memory and /proc entries closed to
/// other processes of the user) and sets its soft core size limit to 0, in case a
/// core handler of the system dumps anyway. Programs the process starts inherit the
/// zero limit, which suits `run`: its child holds the injected secrets too; the hard
/// limit stays, so a child that wants core files may raise it again.
Result<void> keep_secrets_out_of_core_dumps();

}  // namespace quelvar
