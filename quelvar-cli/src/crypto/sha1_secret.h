#pragma once
// SHA-1 of a secret into a wiping buffer. SHA-1 serves only the k-anonymous breach
// lookup, whose corpus is keyed by it; it is never used for integrity.

#include "crypto/hash.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

/// 20-byte digest (empty only if the library fails to hash). The digest of a password
/// is as sensitive as the password itself.
foundation::SecretBuffer sha1_secret(foundation::ByteView data);

}  // namespace quelvar
