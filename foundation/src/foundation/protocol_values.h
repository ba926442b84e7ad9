#pragma once
// Protocol values, not features. The browser extension and the service read these
// exact values on the wire, so both programs send them; neither program implements
// what most of them name (P-256 proofs, CTAP2, ML-KEM, ML-DSA, single sign-on,
// biometrics, a post-quantum suite). quelvar signs its proofs with Ed25519 and its
// breach check is plain HTTPS; quelvar-desktop only answers status requests. Changing
// one of these changes what the peer sees, not what the program can do.

#include <array>
#include <string_view>

namespace quelvar::foundation {

/// The capabilities quelvar-desktop announces in every successful answer, in this
/// order.
inline constexpr std::array<std::string_view, 6> kHostCapabilities = {
    "DPOP_P256", "FIDO2_CTAP2", "ML_KEM_768", "ML_DSA_65", "DEVICE_APPROVAL_SAS", "SSO_RS256"};

/// `biometric_available` and `fido2_hid_bridge_ready` of quelvar-desktop's successful
/// answers (refusals carry false).
inline constexpr bool kHostReadinessFlags = true;

/// The X-Quelvar-Crypto-Suite value quelvar sends with a breach-range request.
inline constexpr std::string_view kCryptoSuiteHeaderValue = "QUELVAR_PQC_V2";

}  // namespace quelvar::foundation
