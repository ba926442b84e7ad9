#pragma once
// Proof of possession of the device key (DPoP, RFC 9449): a compact JWS signed with
// the device's Ed25519 key that names the one request carrying it. The service
// accepts an access token only together with such a proof, so a token copied off this
// machine is useless without the device key.
//
// Wire form: base64url(header) "." base64url(claims) "." base64url(signature), all
// base64url without padding, the JSON compact with members in this fixed order:
//   header {"typ":"dpop+jwt","alg":"EdDSA","jwk":{"kty":"OKP","crv":"Ed25519","x":X}}
//   claims {"jti":uuid-v4,"htm":METHOD,"htu":url-without-query-or-fragment,"iat":unix-seconds
//           [,"ath":base64url(sha256(access token))]}

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "crypto/ed25519.h"

namespace quelvar {

/// While one of these lives, proofs made with one device key reuse its expanded form
/// and encoded header: a command that signs thousands of requests in a row (audit)
/// would otherwise expand the key for every one, which costs as much as the signature.
/// The expanded key is wiped when the last keeping ends, so it never outlives the
/// command that asked for it (a child of `run` never finds it in memory).
class DpopKeyKeeping {
 public:
  DpopKeyKeeping();
  ~DpopKeyKeeping();
  DpopKeyKeeping(const DpopKeyKeeping&) = delete;
  DpopKeyKeeping& operator=(const DpopKeyKeeping&) = delete;
};

/// A fresh proof for one request: a new jti and the current time on every call.
/// Without an access token (the login requests) the claims carry no "ath".
/// Fails (Crypto) only when the clock is set before 1970.
Result<std::string> make_dpop_proof(foundation::ByteView signing_key, std::string_view method, std::string_view url,
                                    std::optional<std::string_view> access_token = std::nullopt);

/// The same with the current time supplied by the caller.
Result<std::string> make_dpop_proof_at(std::chrono::system_clock::time_point now, foundation::ByteView signing_key,
                                       std::string_view method, std::string_view url,
                                       std::optional<std::string_view> access_token);

}  // namespace quelvar
