#include "api/dpop_proof.h"

#include <nlohmann/json.hpp>

#include "api/api_url.h"
#include "core/crypto_error.h"
#include "core/text.h"
#include "crypto/codec.h"
#include "crypto/hash.h"

namespace quelvar {
namespace {

using ordered_json = nlohmann::ordered_json;

std::string compact(const ordered_json& value) {
  // Text that is not UTF-8 cannot be written as JSON; it is replaced rather than
  // allowed to throw, and the service will then refuse the proof.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace

Result<std::string> make_dpop_proof(ByteView signing_key, std::string_view method, std::string_view url,
                                    std::optional<std::string_view> access_token) {
  return make_dpop_proof_at(std::chrono::system_clock::now(), signing_key, method, url, access_token);
}

Result<std::string> make_dpop_proof_at(std::chrono::system_clock::time_point now, ByteView signing_key,
                                       std::string_view method, std::string_view url,
                                       std::optional<std::string_view> access_token) {
  if (signing_key.size() != kEd25519SeedSize)
    return CliError::crypto(
        CryptoError::with_detail(CryptoError::Kind::Signature, "chave de assinatura deve ter 32 bytes").display());

  const auto public_key = ed25519_public_key(signing_key);
  const std::string_view htu = url.substr(0, url.find_first_of("?#"));

  const auto since_epoch = now.time_since_epoch();
  if (since_epoch < std::chrono::system_clock::duration::zero()) return CliError::crypto("Relógio do sistema inválido");
  const auto iat = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();

  ordered_json header;
  header["typ"] = "dpop+jwt";
  header["alg"] = "EdDSA";
  header["jwk"] = ordered_json::object();
  header["jwk"]["kty"] = "OKP";
  header["jwk"]["crv"] = "Ed25519";
  header["jwk"]["x"] = base64url_encode(public_key);

  ordered_json claims;
  claims["jti"] = uuid_v4();
  claims["htm"] = ascii_upper(trim_white_space(method));
  claims["htu"] = std::string(htu);
  claims["iat"] = static_cast<std::int64_t>(iat);
  if (access_token) claims["ath"] = base64url_encode(sha256(as_bytes(*access_token)));

  std::string proof = base64url_encode(as_bytes(compact(header)));
  proof += '.';
  proof += base64url_encode(as_bytes(compact(claims)));
  const auto signature = ed25519_sign(signing_key, as_bytes(proof));
  proof += '.';
  proof += base64url_encode(signature);
  return proof;
}

}  // namespace quelvar
