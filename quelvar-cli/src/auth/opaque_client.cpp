/*
 * Fixes the settings of the login's OPAQUE exchange. The state from opaque_login_start is consumed
 * by opaque_login_finish together with the decoded server message, and the export key is turned
 * into the envelope key there, so callers receive only the latter.
 */
#include "auth/opaque_client.h"

#include <array>

#include "foundation/white_space.h"
#include "core/text.h"
#include "crypto/argon2id.h"
#include "crypto/hash.h"

namespace quelvar {

std::optional<foundation::SecretBuffer> argon2id_stretch(foundation::ByteView oprf_output) {
  // A constant salt makes the result depend on oprf_output alone, so each login stretches it to
  // the same key.
  static constexpr std::array<std::uint8_t, 16> kZeroSalt{};
  static constexpr Argon2idParams kParams{
      .memory_kib = 65536, .passes = 3, .lanes = 2, .threads = 2, .output_length = 64};
  return argon2id_hash({.password = oprf_output, .salt = kZeroSalt}, kParams);
}

const OpaqueSuite& login_opaque_suite() {
  static const OpaqueSuite suite{argon2id_stretch, {}, {}};
  return suite;
}

Result<OpaqueLoginState> opaque_login_start(foundation::ByteView password) {
  if (password.empty()) return start_opaque_login(password, {});
  return start_opaque_login(password, draw_login_randomness());
}

Result<OpaqueLoginFinish> opaque_login_finish(OpaqueLoginState state, foundation::ByteView ke2) {
  auto keys = finish_opaque_login(std::move(state), ke2, login_opaque_suite());
  if (!keys) return std::move(keys).error();
  return OpaqueLoginFinish{keys->ke3, derive_envelope_key(keys->export_key.span())};
}

foundation::SecretBuffer derive_envelope_key(foundation::ByteView export_key) {
  // Changing the info text or the length would derive another key, and envelopes sealed under the
  // present one would no longer open.
  return hkdf_sha256({}, export_key, as_bytes("quelvar-opaque-export-key-v1"), kEnvelopeKeySize);
}

std::string opaque_message_hex(foundation::ByteView message) { return hex_encode(message); }

Result<Bytes> decode_credential_response(std::string_view text) {
  auto bytes = hex_decode(foundation::trim_white_space(text));
  if (!bytes) return CliError::crypto("CredentialResponse (KE2) hex inválido");
  return std::move(*bytes);
}

}  // namespace quelvar
