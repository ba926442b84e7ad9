#pragma once
// The client's last step of OPAQUE-3DH (RFC 9807 section 6.4): three Diffie-Hellman
// products over ristretto255, the transcript preamble, the HKDF-SHA-512 key schedule,
// the check of the server's MAC and the client's MAC that becomes KE3.

#include <optional>

#include "crypto/ristretto255.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

inline constexpr std::size_t kOpaqueMacSize = 64;

struct ClientHandshakeInput {
  foundation::ByteView context;
  foundation::ByteView client_identity;
  foundation::ByteView server_identity;
  foundation::ByteView ke1;
  /// evaluated element ‖ masking nonce ‖ masked response, as received.
  foundation::ByteView credential_response;
  foundation::ByteView server_nonce;
  foundation::ByteView server_keyshare;
  foundation::ByteView server_mac;
  foundation::ByteView client_ephemeral_secret;
  foundation::ByteView client_private_key;
  foundation::ByteView server_public_key;
};

struct ClientHandshakeOutput {
  foundation::SecretBuffer client_mac;  // KE3
  foundation::SecretBuffer session_key;
};

/// nullopt when a Diffie-Hellman product is degenerate or the server's MAC does not
/// verify (wrong password, tampered or replayed answer).
std::optional<ClientHandshakeOutput> finish_client_handshake(const ClientHandshakeInput& input);

}  // namespace quelvar
