#include "crypto/openssl_init.h"

#include <openssl/crypto.h>

#include <cstdlib>

namespace quelvar {

// OpenSSL reads its configuration file (the one OPENSSL_CONF names, else the one in the
// folder built into the library) the first time it is used. That file can lower the
// protocol version and the ciphers and load a provider or engine from a library, into
// a process that holds the vault key. On Windows the built-in folder is a path other
// users may be able to create; on Linux it is the system's, which sets nothing the
// client needs: its trusted roots and TLS settings are its own. So no file is read on
// any system. OpenSSL starts once per process, so whichever start comes first decides
// for the whole process: this one must come before any other.
void ensure_openssl_started_without_configuration() {
  static const bool ready = [] {
    // Fails only when OpenSSL cannot allocate its own state; nothing can run safely then.
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) std::abort();
    return true;
  }();
  (void)ready;
}

}  // namespace quelvar
