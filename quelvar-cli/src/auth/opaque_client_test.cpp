/*
 * Checks the login client against a recorded product vector and at its text and size boundaries.
 * The tests that compare recorded messages pin the random inputs, since KE1 and KE3 depend on
 * them. A login state is moved into the finish step, so KE1 has to be read before that call. Error
 * texts are compared in full, which makes their wording and prefixes part of the tested behaviour.
 */
#include "auth/opaque_client.h"

#include <gtest/gtest.h>

#include <cctype>

#include "crypto/test_vectors.h"

namespace quelvar {
namespace {

using test::hex_member;
using test::hex_of;

nlohmann::json product_vector() { return test::load_vector_file("opaque_product_login.json"); }

// The three buffers share one type, so their order must follow the fields of LoginRandomness:
// blind, nonce, key share seed. Swapping two would still compile but give another KE1.
Result<OpaqueLoginState> start_with_vector_randomness(const nlohmann::json& v, std::string_view password) {
  const auto& inputs = v.at("inputs");
  return start_opaque_login(as_bytes(password),
                            {foundation::SecretBuffer(hex_member(inputs, "blind")), foundation::SecretBuffer(hex_member(inputs, "client_nonce")),
                             foundation::SecretBuffer(hex_member(inputs, "client_keyshare_seed"))});
}

// One login made against an independent server with the service's own setting,
// real Argon2id included.
TEST(OpaqueClient, ProductConfigurationLogin) {
  const auto v = product_vector();
  const std::string password = v.at("inputs").at("password_utf8");
  // Testing the stretch alone shows whether a later mismatch comes from Argon2id or from the
  // exchange.
  EXPECT_EQ(hex_of(argon2id_stretch(hex_member(v.at("intermediates"), "oprf_output"))->span()),
            v.at("intermediates").at("argon2id_output").get<std::string>());

  auto state = start_with_vector_randomness(v, password);
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(opaque_message_hex(state->ke1), v.at("outputs").at("KE1").get<std::string>());

  auto ke2 = decode_credential_response(v.at("inputs").at("KE2").get<std::string>());
  ASSERT_TRUE(ke2.ok());
  auto finished = opaque_login_finish(std::move(*state), *ke2);
  ASSERT_TRUE(finished.ok()) << finished.error().message();
  EXPECT_EQ(opaque_message_hex(finished->ke3), v.at("outputs").at("KE3").get<std::string>());
  EXPECT_EQ(hex_of(finished->envelope_key.span()), v.at("outputs").at("envelope_key").get<std::string>());
  // Starting from the recorded export key tells an error in this derivation from one in the
  // exchange.
  EXPECT_EQ(hex_of(derive_envelope_key(hex_member(v.at("outputs"), "export_key")).span()),
            v.at("outputs").at("envelope_key").get<std::string>());
}

TEST(OpaqueClient, WrongPasswordWithRealStretchingIsRejected) {
  const auto v = product_vector();
  // The recorded KE2 still parses and holds valid group elements, so the wrong password only shows
  // at the envelope tag, after the full stretch.
  auto state = start_with_vector_randomness(v, "correct horse battery stapler");
  auto finished = opaque_login_finish(std::move(*state), *decode_credential_response(v.at("inputs").at("KE2").get<std::string>()));
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error().display(),
            "Erro criptográfico: OPAQUE login_finish: Credencial ou envelope de autenticação rejeitado");
}

TEST(OpaqueClient, EmptyPasswordFailsAtStart) {
  auto state = opaque_login_start({});
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error().category(), ErrorCategory::Crypto);
  EXPECT_EQ(state.error().message(),
            "OPAQUE login_start: Dados de entrada ou parâmetros inválidos: Senha OPAQUE não pode ser vazia");
}

TEST(OpaqueClient, Ke1IsFreshLowerCaseHex) {
  // With the same password twice, only the fresh blind, nonce and key share can make the messages
  // differ.
  auto first = opaque_login_start(as_bytes("senha"));
  auto second = opaque_login_start(as_bytes("senha"));
  ASSERT_TRUE(first.ok() && second.ok());
  const std::string hex = opaque_message_hex(first->ke1);
  // The 96 bytes of KE1 at two digits each give 192.
  EXPECT_EQ(hex.size(), 192u);
  for (const char c : hex) EXPECT_TRUE(std::isdigit(c) || (c >= 'a' && c <= 'f')) << hex;
  EXPECT_NE(hex, opaque_message_hex(second->ke1));
}

TEST(OpaqueClient, CredentialResponseDecoding) {
  const std::string ke2 = product_vector().at("inputs").at("KE2");
  std::string upper = ke2;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string text;
    bool accepted;
  };
  // Case and surrounding white space do not matter. The rejected texts have an odd digit count, a
  // non-hexadecimal letter at even length, and a 0x prefix.
  const Case cases[] = {{ke2, true},         {upper + "\n", true},     {" \t" + ke2 + "\r\n", true},
                        {ke2.substr(1), false}, {ke2 + "g0", false}, {"0x" + ke2, false}};
  for (const auto& c : cases) {
    auto decoded = decode_credential_response(c.text);
    ASSERT_EQ(decoded.ok(), c.accepted) << c.text;
    if (c.accepted) EXPECT_EQ(hex_of(*decoded), ke2);
    else EXPECT_EQ(decoded.error().display(), "Erro criptográfico: CredentialResponse (KE2) hex inválido");
  }
}

TEST(OpaqueClient, ShortCredentialResponseIsMalformedNotRejected) {
  const auto v = product_vector();
  Bytes ke2 = *decode_credential_response(v.at("inputs").at("KE2").get<std::string>());
  ke2.pop_back();  // 319 bytes
  // The password is irrelevant here, because the length is tested before any password work.
  auto finished = opaque_login_finish(std::move(*opaque_login_start(as_bytes("x"))), ke2);
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error().message(),
            "OPAQUE login_finish: Falha na autenticação aPAKE OPAQUE (RFC 9807): CredentialResponse (KE2) inválida");
}

}  // namespace
}  // namespace quelvar
