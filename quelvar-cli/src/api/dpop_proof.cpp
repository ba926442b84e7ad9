#include "api/dpop_proof.h"

#include <mutex>
#include <optional>
#include <utility>

#include "api/api_url.h"
#include "core/crypto_error.h"
#include "core/text.h"
#include "crypto/codec.h"
#include "crypto/ed25519.h"
#include "crypto/hash.h"
#include "foundation/json_text.h"

namespace quelvar {
namespace {

// The header and the claims are written straight into their compact text, members in
// the order the service reads them: building a JSON tree for five members and writing
// it out cost about a fifth of each proof, which an audit makes once per range. Text
// that is not UTF-8 cannot be written as JSON; it is replaced rather than refused, and
// the service will then refuse the proof.
std::string encoded_header(const std::array<std::uint8_t, 32>& public_key) {
  std::string header = R"({"typ":"dpop+jwt","alg":"EdDSA","jwk":{"kty":"OKP","crv":"Ed25519","x":)";
  foundation::append_json_string(header, base64url_encode(public_key));
  header += "}}";
  return base64url_encode(as_bytes(header));
}

std::string encoded_claims(std::string_view method, std::string_view htu, std::int64_t iat,
                           std::optional<std::string_view> access_token) {
  std::string claims = R"({"jti":)";
  foundation::append_json_string(claims, uuid_v4());
  claims += R"(,"htm":)";
  foundation::append_json_string(claims, ascii_upper(trim_white_space(method)));
  claims += R"(,"htu":)";
  foundation::append_json_string(claims, htu);
  claims += R"(,"iat":)";
  claims += std::to_string(iat);
  if (access_token) {
    claims += R"(,"ath":)";
    foundation::append_json_string(claims, base64url_encode(sha256(as_bytes(*access_token))));
  }
  claims += '}';
  return base64url_encode(as_bytes(claims));
}

// The expanded device key and its encoded header, kept while a DpopKeyKeeping lives.
class KeptSigning {
 public:
  void keep() {
    const std::lock_guard lock(mutex_);
    ++keepers_;
  }
  void let_go() {
    const std::lock_guard lock(mutex_);
    if (--keepers_ == 0) {
      signer_.reset();  // wipes the expanded key
      encoded_header_.clear();
    }
  }

  /// Calls sign(signer, encoded header) with the parts for signing_key: the kept ones
  /// while someone keeps them, else made for this one proof and wiped after it.
  template <class Sign>
  auto with(ByteView signing_key, Sign&& sign) {
    const std::lock_guard lock(mutex_);
    if (keepers_ == 0) {
      const Ed25519Signer signer(signing_key);
      const std::string header = encoded_header(signer.public_key());
      return sign(signer, header);
    }
    if (!signer_ || !signer_->made_from(signing_key)) {
      signer_.emplace(signing_key);
      encoded_header_ = encoded_header(signer_->public_key());
    }
    return sign(*signer_, std::as_const(encoded_header_));
  }

 private:
  std::mutex mutex_;
  int keepers_ = 0;
  std::optional<Ed25519Signer> signer_;
  std::string encoded_header_;
};

KeptSigning& kept_signing() {
  static KeptSigning signing;
  return signing;
}

}  // namespace

DpopKeyKeeping::DpopKeyKeeping() { kept_signing().keep(); }
DpopKeyKeeping::~DpopKeyKeeping() { kept_signing().let_go(); }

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

  const std::string_view htu = url.substr(0, url.find_first_of("?#"));

  const auto since_epoch = now.time_since_epoch();
  if (since_epoch < std::chrono::system_clock::duration::zero()) return CliError::crypto("Relógio do sistema inválido");
  const auto iat = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();

  const std::string claims = encoded_claims(method, htu, static_cast<std::int64_t>(iat), access_token);

  return kept_signing().with(signing_key, [&](const Ed25519Signer& signer, const std::string& header) {
    std::string proof;
    proof.reserve(header.size() + claims.size() + 90);
    proof += header;
    proof += '.';
    proof += claims;
    const auto signature = signer.sign(as_bytes(proof));
    proof += '.';
    proof += base64url_encode(signature);
    return Result<std::string>(std::move(proof));
  });
}

}  // namespace quelvar
