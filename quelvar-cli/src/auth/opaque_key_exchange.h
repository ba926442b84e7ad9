#pragma once
// The client's last step of OPAQUE-3DH (RFC 9807 section 6.4): three Diffie-Hellman
// products over ristretto255, the transcript preamble, the HKDF-SHA-512 key schedule,
// the check of the server's MAC and the client's MAC that becomes KE3.

#include <optional>

#include "crypto/ristretto255.h"
#include "crypto/secret_buffer.h"

namespace quelvar {

inline constexpr std::size_t kOpaqueMacSize = 64;

struct ClientHandshakeInput {
  ByteView context;
  ByteView client_identity;
  ByteView server_identity;
  ByteView ke1;
  /// evaluated element ‖ masking nonce ‖ masked response, as received.
  ByteView credential_response;
  ByteView server_nonce;
  ByteView server_keyshare;
  ByteView server_mac;
  ByteView client_ephemeral_secret;
  ByteView client_private_key;
  ByteView server_public_key;
};

struct ClientHandshakeOutput {
  SecretBuffer client_mac;  // KE3
  SecretBuffer session_key;
};

/// nullopt when a Diffie-Hellman product is degenerate or the server's MAC does not
/// verify (wrong password, tampered or replayed answer).
std::optional<ClientHandshakeOutput> finish_client_handshake(const ClientHandshakeInput& input);

}  // namespace quelvar
