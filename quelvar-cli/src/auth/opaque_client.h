#pragma once
// The login's OPAQUE client: the exchange of auth/opaque_exchange.h in the one
// setting the service registers accounts with (Argon2id with 64 MiB, 3 passes and 2
// lanes as key stretching, empty context, no explicit identities), the key that opens
// the user's encrypted vault key, and the hexadecimal forms of the messages.

#include <string>
#include <string_view>

#include "auth/opaque_exchange.h"
#include "core/result.h"
#include "crypto/codec.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

inline constexpr std::size_t kEnvelopeKeySize = 32;

/// Argon2id v0x13, 65536 KiB, 3 passes, 2 lanes on 2 threads, 16 zero bytes of salt, 64 bytes out.
std::optional<foundation::SecretBuffer> argon2id_stretch(foundation::ByteView oprf_output);
/// The service's setting: argon2id_stretch, empty context, public keys as identities.
const OpaqueSuite& login_opaque_suite();

/// KE1 and the state for the finish step. An empty password fails before any random draw.
Result<OpaqueLoginState> opaque_login_start(foundation::ByteView password);

struct OpaqueLoginFinish {
  Ke3 ke3{};
  foundation::SecretBuffer envelope_key;
};

/// KE3 and the envelope key; consumes the state.
Result<OpaqueLoginFinish> opaque_login_finish(OpaqueLoginState state, foundation::ByteView ke2);

/// HKDF-SHA-256, empty salt, info "quelvar-opaque-export-key-v1", 32 bytes.
foundation::SecretBuffer derive_envelope_key(foundation::ByteView export_key);

/// Lower-case hexadecimal of KE1 or KE3.
std::string opaque_message_hex(foundation::ByteView message);
/// The service's credential_response text: surrounding white space removed, digits of
/// either case. Not hexadecimal: Crypto "CredentialResponse (KE2) hex inválido".
Result<Bytes> decode_credential_response(std::string_view text);

}  // namespace quelvar
