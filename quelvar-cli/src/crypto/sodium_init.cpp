#include "crypto/sodium_init.h"

#include <sodium.h>

#include <cstdlib>

namespace quelvar {

void ensure_sodium_initialised() {
  static const bool ready = [] {
    // sodium_init fails only when no random source exists; nothing can run safely then.
    if (sodium_init() < 0) std::abort();
    return true;
  }();
  (void)ready;
}

}  // namespace quelvar
