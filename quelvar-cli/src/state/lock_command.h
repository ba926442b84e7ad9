#pragma once
// `lock`: destroys the session file; needs no secret and decrypts nothing.

#include "core/command.h"
#include "core/result.h"

namespace quelvar {

/// Prints {locked, session_file, wiped_existing_session}.
Result<int> handle_lock(const LockCommand& command);

}  // namespace quelvar
