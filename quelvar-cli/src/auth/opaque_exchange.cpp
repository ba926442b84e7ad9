/*
 * Runs both client steps of the exchange: the first blinds the password and builds KE1, the second
 * turns the server's KE2 into KE3 and the session and export keys. The state returned by the first
 * step carries the password, blind, ephemeral secret and KE1 that the second needs, and is
 * consumed there. The second step goes from cheap checks to costly ones: size and group elements,
 * then the stretch, the envelope and the server's MAC. Keys are handed out only after that MAC has
 * verified.
 */
#include "auth/opaque_exchange.h"

#include <algorithm>

#include "auth/opaque_key_exchange.h"
#include "core/crypto_error.h"
#include "crypto/codec.h"
#include "crypto/hash.h"
#include "crypto/oprf_ristretto255.h"
#include "crypto/random.h"

namespace quelvar {
namespace {

// KE2 field offsets.
constexpr std::size_t kEvaluatedElement = 0;
constexpr std::size_t kMaskingNonce = 32;
// The response spans 32 + 96 = 128 bytes, so the server nonce starts at 64 + 128 = 192.
constexpr std::size_t kMaskedResponse = 64;
constexpr std::size_t kServerNonce = kMaskedResponse + kOpaqueMaskedResponseSize;  // 192
constexpr std::size_t kServerKeyshare = kServerNonce + kOpaqueNonceSize;          // 224
constexpr std::size_t kServerMac = kServerKeyshare + kRistrettoElementSize;       // 256

CliError start_error(CryptoError error) { return CliError::crypto("OPAQUE login_start: " + error.display()); }
CliError finish_error(CryptoError error) { return CliError::crypto("OPAQUE login_finish: " + error.display()); }

CliError malformed_response() {
  return finish_error(
      CryptoError::with_detail(CryptoError::Kind::OpaqueAuthentication, "CredentialResponse (KE2) inválida"));
}
// A failed stretch, a bad envelope tag and a bad server MAC share this one error, so the text does
// not tell which check failed.
CliError rejected() { return finish_error(CryptoError::plain(CryptoError::Kind::CredentialRejected)); }

// randomized_password = HKDF-Extract("", oprf_output ‖ Stretch(oprf_output)).
std::optional<foundation::SecretBuffer> randomized_password(foundation::ByteView password, foundation::ByteView blind, foundation::ByteView evaluated_element,
                                                const KeyStretching& stretch) {
  // Removes the blind from the server's element, so the output depends on the password and the
  // server's key but not on this login's randomness.
  auto oprf_output = oprf_finalize(password, blind, evaluated_element);
  if (!oprf_output) return std::nullopt;
  auto stretched = stretch(oprf_output->span());
  if (!stretched) return std::nullopt;
  // The joined value is as secret as its parts, hence a SecretBuffer and not a plain vector.
  foundation::SecretBuffer joined(oprf_output->size() + stretched->size());
  std::copy(oprf_output->data(), oprf_output->data() + oprf_output->size(), joined.data());
  std::copy(stretched->data(), stretched->data() + stretched->size(), joined.data() + oprf_output->size());
  return hkdf_sha512_extract({}, joined.span());
}

}  // namespace

LoginRandomness draw_login_randomness() {
  return {oprf_random_blind(), random_secret(kOpaqueNonceSize), random_secret(kOpaqueNonceSize)};
}

Result<OpaqueLoginState> start_opaque_login(foundation::ByteView password, LoginRandomness randomness) {
  if (password.empty())
    return start_error(CryptoError::with_detail(CryptoError::Kind::InvalidInput, "Senha OPAQUE não pode ser vazia"));

  auto blinded = oprf_blind(password, randomness.blind.span());
  auto keyshare = oprf_derive_key_pair(randomness.keyshare_seed.span(), as_bytes("OPAQUE-DeriveDiffieHellmanKeyPair"));
  // Both fail only for a zero scalar or a password hashing to the identity, neither
  // of which random input produces in practice.
  if (!blinded || !keyshare)
    return start_error(CryptoError::with_detail(CryptoError::Kind::KeyGeneration, "OPRF/3DH"));

  OpaqueLoginState state;
  // The password is copied because the finish step hashes it again, when the caller's view may no
  // longer be valid.
  state.password = foundation::SecretBuffer(password);
  state.blind = std::move(randomness.blind);
  state.client_ephemeral_secret = std::move(keyshare->private_key);
  state.client_nonce = std::move(randomness.client_nonce);
  // KE1 is filled in wire order: blinded element at 0, nonce at 32, key share at 64. The nonce is
  // read from the state because its buffer has just been moved there; an injected one must hold at
  // least 32 bytes.
  auto cursor = std::copy(blinded->begin(), blinded->end(), state.ke1.begin());
  cursor = std::copy(state.client_nonce.data(), state.client_nonce.data() + kOpaqueNonceSize, cursor);
  std::copy(keyshare->public_key.begin(), keyshare->public_key.end(), cursor);
  return state;
}

Result<OpaqueExchangeKeys> finish_opaque_login(OpaqueLoginState state, foundation::ByteView ke2, const OpaqueSuite& suite) {
  if (ke2.size() < kKe2Size) return malformed_response();
  // Cutting to 320 bytes keeps trailing bytes out of everything computed below.
  ke2 = ke2.first(kKe2Size);
  const foundation::ByteView evaluated_element = ke2.subspan(kEvaluatedElement, kRistrettoElementSize);
  const foundation::ByteView server_keyshare = ke2.subspan(kServerKeyshare, kRistrettoElementSize);
  // Checked before the costly stretch: a malformed answer is told apart from a wrong password.
  if (!ristretto255_is_valid_element(evaluated_element) || !ristretto255_is_valid_element(server_keyshare))
    return malformed_response();

  auto password_key = randomized_password(state.password.span(), state.blind.span(), evaluated_element, suite.stretch);
  if (!password_key) return rejected();
  auto credentials = recover_credentials(password_key->span(), ke2.subspan(kMaskingNonce, kOpaqueNonceSize),
                                         ke2.subspan(kMaskedResponse, kOpaqueMaskedResponseSize), suite.identities);
  if (!credentials) return rejected();

  // The fields typed as views borrow from the suite, the credentials, the state and KE2, so all
  // four must stay alive and unmoved until the handshake returns. The credential response is the
  // first 192 bytes as received, still masked, because that is the form the transcript covers.
  const ClientHandshakeInput handshake{
      .context = suite.context,
      .client_identity = credentials->client_identity,
      .server_identity = credentials->server_identity,
      .ke1 = state.ke1,
      .credential_response = ke2.first(kServerNonce),
      .server_nonce = ke2.subspan(kServerNonce, kOpaqueNonceSize),
      .server_keyshare = server_keyshare,
      .server_mac = ke2.subspan(kServerMac, kOpaqueMacSize),
      .client_ephemeral_secret = state.client_ephemeral_secret.span(),
      .client_private_key = credentials->client_private_key.span(),
      .server_public_key = credentials->server_public_key,
  };
  auto handshake_keys = finish_client_handshake(handshake);
  if (!handshake_keys) return rejected();

  OpaqueExchangeKeys keys;
  std::copy(handshake_keys->client_mac.data(), handshake_keys->client_mac.data() + kKe3Size, keys.ke3.begin());
  // Moving the export key out is possible only now that the credentials are no longer needed as a
  // whole.
  keys.export_key = std::move(credentials->export_key);
  keys.session_key = std::move(handshake_keys->session_key);
  return keys;
}

}  // namespace quelvar
