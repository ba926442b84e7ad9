#pragma once

namespace quelvar {

/// sodium_init() once per process; thread-safe and cheap after the first call.
void ensure_sodium_initialised();

}  // namespace quelvar
