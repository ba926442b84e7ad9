#pragma once
// What the quelvar fuzz targets share: a check that stops the run (libFuzzer then
// keeps the input as a crash), the input viewed as text, and the fixed keys the
// targets and the seed maker (make_seeds.cpp) both use, so that the committed seeds
// open in the targets and reach past the cryptographic checks.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "auth/opaque_exchange.h"
#include "core/result.h"
#include "crypto/codec.h"
#include "crypto/hash.h"
#include "crypto/secret_buffer.h"

namespace quelvar::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

/// A listing sink that keeps nothing: the targets only need the listing to be made.
inline Result<void> discard_listing(std::string_view) { return {}; }

inline constexpr std::string_view kAccountId = "3f9c2a71-5d4e-4b8a-9c61-2e7f0a1b3c4d";

/// The vault key the items seeds are sealed under.
inline SecretBuffer vault_key() { return sha256_secret(as_bytes("quelvar fuzz vault key")); }

/// The key the session file seeds are sealed under.
inline SecretBuffer session_key() { return sha256_secret(as_bytes("quelvar fuzz session secret")); }

// The login's OPAQUE step in the setting of the first published real test vector
// (identity key stretching, context "OPAQUE-POC", no explicit identities): the
// service's answer of that vector authenticates, and no input pays for the slow
// key stretching of the real setting.
inline constexpr std::string_view kOpaquePasswordHex = "436f7272656374486f72736542617474657279537461706c65";
inline constexpr std::string_view kOpaqueBlindHex = "6ecc102d2e7a7cf49617aad7bbe188556792d4acd60a1a8a8d2b65d4b0790308";
inline constexpr std::string_view kOpaqueClientNonceHex =
    "da7e07376d6d6f034cfa9bb537d11b8c6b4238c334333d1f0aebb380cae6a6cc";
inline constexpr std::string_view kOpaqueKeyshareSeedHex =
    "82850a697b42a505f5b68fcdafce8c31f0af2b581f063cf1091933541936304b";
inline constexpr std::string_view kOpaqueKe2Hex =
    "7e308140890bcde30cbcea28b01ea1ecfbd077cff62c4def8efa075aabcbb47138fe59af0df2c79f57b8780278f5ae47355fe1f81711904"
    "1951c80f612fdfc6dd6ec60bcdb26dc455ddf3e718f1020490c192d70dfc7e403981179d8073d1146a4f9aa1ced4e4cd984c657eb3b54ce"
    "d3848326f70331953d91b02535af44d9fedc80188ca46743c52786e0382f95ad85c08f6afcd1ccfbff95e2bdeb015b166c6b20b92f832cc"
    "6df01e0b86a7efd92c1c804ff865781fa93f2f20b446c8371b671cd9960ecef2fe0d0f7494986fa3d8b2bb01963537e60efb13981e138e3d"
    "4a1c4f62198a9d6fa9170c42c3c71f1971b29eb1d5d0bd733e40816c91f7912cc4a660c48dae03e57aaa38f3d0cffcfc21852ebc8b405d15"
    "bd6744945ba1a93438a162b6111699d98a16bb55b7bdddfe0fc5608b23da246e7bd73b47369169c5c90";
inline constexpr std::string_view kOpaqueKe3Hex =
    "4455df4f810ac31a6748835888564b536e6da5d9944dfea9e34defb9575fe5e2661ef61d2ae3929bcf57e53d464113d364365eb7d1a57b"
    "629707ca48da18e442";

inline SecretBuffer secret_from_hex(std::string_view hex) { return std::move(*hex_decode_secret(hex)); }

inline OpaqueLoginState opaque_state() {
  const SecretBuffer password = secret_from_hex(kOpaquePasswordHex);
  auto state = start_opaque_login(password.span(), LoginRandomness{secret_from_hex(kOpaqueBlindHex),
                                                                   secret_from_hex(kOpaqueClientNonceHex),
                                                                   secret_from_hex(kOpaqueKeyshareSeedHex)});
  check(state.ok(), "the test vector's login start fails");
  return std::move(*state);
}

inline const OpaqueSuite& opaque_suite() {
  static const OpaqueSuite suite{[](ByteView input) { return std::optional<SecretBuffer>(SecretBuffer(input)); },
                                 std::vector<std::uint8_t>{'O', 'P', 'A', 'Q', 'U', 'E', '-', 'P', 'O', 'C'},
                                 {}};
  return suite;
}

}  // namespace quelvar::fuzz
