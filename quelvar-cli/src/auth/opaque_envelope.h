#pragma once
// Credential recovery, the client half of OPAQUE's credential response (RFC 9807
// sections 4 and 6.3.2): unmask the server's public key and the envelope with a key
// only the password can produce, rebuild the client's long-term key pair from the
// envelope nonce and check the envelope's tag. A wrong password and a tampered
// response are indistinguishable here by design.

#include <optional>
#include <vector>

#include "crypto/ristretto255.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

inline constexpr std::size_t kOpaqueNonceSize = 32;
inline constexpr std::size_t kOpaqueHashSize = 64;  // Nh = Nm = Nx
inline constexpr std::size_t kOpaqueEnvelopeSize = kOpaqueNonceSize + kOpaqueHashSize;
inline constexpr std::size_t kOpaqueMaskedResponseSize = kRistrettoElementSize + kOpaqueEnvelopeSize;

/// Explicit identities; when one is absent the matching public key stands for it.
struct OpaqueIdentities {
  std::optional<std::vector<std::uint8_t>> client;
  std::optional<std::vector<std::uint8_t>> server;
};

struct RecoveredCredentials {
  foundation::SecretBuffer client_private_key;
  RistrettoElement client_public_key;
  RistrettoElement server_public_key;
  /// The identities after defaulting, as the key exchange's preamble needs them.
  std::vector<std::uint8_t> client_identity;
  std::vector<std::uint8_t> server_identity;
  foundation::SecretBuffer export_key;
};

/// nullopt when the envelope's tag does not verify or the derived keys are unusable.
std::optional<RecoveredCredentials> recover_credentials(foundation::ByteView randomized_password, foundation::ByteView masking_nonce,
                                                        foundation::ByteView masked_response, const OpaqueIdentities& identities);

}  // namespace quelvar
