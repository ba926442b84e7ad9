#pragma once
// The OPAQUE-3DH client exchange (RFC 9807) over ristretto255-SHA512 with the
// key-stretching function, context and identities as parameters. The login uses
// one fixed setting of them (auth/opaque_client.h); the published vectors use
// others, and the randomness can be injected for the same reason.
//
// Messages: KE1 = blinded element (32) ‖ client nonce (32) ‖ client key share (32);
// KE2 = evaluated element (32) ‖ masking nonce (32) ‖ masked response (128) ‖
//       server nonce (32) ‖ server key share (32) ‖ server MAC (64);
// KE3 = client MAC (64).

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "auth/opaque_envelope.h"
#include "core/result.h"
#include "foundation/secret_buffer.h"

namespace quelvar {

inline constexpr std::size_t kKe1Size = 96;
inline constexpr std::size_t kKe2Size = 320;
inline constexpr std::size_t kKe3Size = 64;

using Ke1 = std::array<std::uint8_t, kKe1Size>;
using Ke3 = std::array<std::uint8_t, kKe3Size>;

/// Stretch(oprf_output); nullopt when the function cannot run (for example no memory).
using KeyStretching = std::function<std::optional<foundation::SecretBuffer>(foundation::ByteView oprf_output)>;

struct OpaqueSuite {
  KeyStretching stretch;
  std::vector<std::uint8_t> context;
  OpaqueIdentities identities;
};

/// The random inputs of the start step.
struct LoginRandomness {
  foundation::SecretBuffer blind;          // a non-zero scalar
  foundation::SecretBuffer client_nonce;   // 32 bytes
  foundation::SecretBuffer keyshare_seed;  // 32 bytes, seed of the ephemeral key pair
};

LoginRandomness draw_login_randomness();

/// What the start step keeps for the finish step: memory only, used once, wiped on release.
struct OpaqueLoginState {
  foundation::SecretBuffer password;
  foundation::SecretBuffer blind;
  foundation::SecretBuffer client_ephemeral_secret;
  foundation::SecretBuffer client_nonce;
  Ke1 ke1{};
};

/// Fails (Crypto, "OPAQUE login_start: …") for an empty password.
Result<OpaqueLoginState> start_opaque_login(foundation::ByteView password, LoginRandomness randomness);

struct OpaqueExchangeKeys {
  Ke3 ke3{};
  foundation::SecretBuffer export_key;
  foundation::SecretBuffer session_key;
};

/// Consumes the state. Bytes after the 320th are ignored. A short KE2 or an invalid
/// group element fails with CryptoError variant 5; anything that does not
/// authenticate (wrong password, tampering, a failed stretch) with variant 6.
Result<OpaqueExchangeKeys> finish_opaque_login(OpaqueLoginState state, foundation::ByteView ke2, const OpaqueSuite& suite);

}  // namespace quelvar
