/*
 * Runs the exchange against published vectors, then changes one input at a time to see which error
 * results. The vectors' blind, nonce and key share seed are injected, because a recorded KE2 fits
 * only the KE1 it was made for. Small helpers translate the JSON into the suite and the randomness
 * that the two steps take. Each finish call consumes its state, so every attempt begins with a new
 * start call.
 */
#include "auth/opaque_exchange.h"

#include <gtest/gtest.h>

#include "crypto/test_vectors.h"

namespace quelvar {
namespace {

using test::hex_member;
using test::hex_of;

const std::string kRejected = "OPAQUE login_finish: Credencial ou envelope de autenticação rejeitado";

// Returns its input unchanged, so the randomized password is extracted from the OPRF output joined
// with itself, and no Argon2id cost arises.
std::optional<foundation::SecretBuffer> identity_stretch(foundation::ByteView input) { return foundation::SecretBuffer(input); }

OpaqueSuite suite_of(const nlohmann::json& vector) {
  OpaqueSuite suite{identity_stretch, hex_member(vector.at("config"), "Context"), {}};
  const auto& inputs = vector.at("inputs");
  // An identity missing from the vector stays empty, and credential recovery then uses the
  // matching public key. Setting an empty byte string instead would change the envelope tag.
  if (inputs.contains("client_identity")) suite.identities.client = hex_member(inputs, "client_identity");
  if (inputs.contains("server_identity")) suite.identities.server = hex_member(inputs, "server_identity");
  return suite;
}

LoginRandomness randomness_of(const nlohmann::json& inputs, const std::string& blind_key) {
  return {foundation::SecretBuffer(hex_member(inputs, blind_key)), foundation::SecretBuffer(hex_member(inputs, "client_nonce")),
          foundation::SecretBuffer(hex_member(inputs, "client_keyshare_seed"))};
}

std::vector<nlohmann::json> vectors_of_kind(const std::string& kind) {
  std::vector<nlohmann::json> out;
  const auto file = test::load_vector_file("opaque_ristretto255_sha512.json");
  for (const auto& v : file.at("vectors"))
    if (v.at("kind") == kind) out.push_back(v);
  return out;
}

TEST(OpaqueExchange, Rfc9807RealVectors) {
  const auto vectors = vectors_of_kind("real");
  // Without this count, a filter that matched nothing would let the loop pass without testing
  // anything.
  ASSERT_EQ(vectors.size(), 2u);
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.at("name").get<std::string>());
    const auto& inputs = v.at("inputs");
    const auto& outputs = v.at("outputs");
    auto state = start_opaque_login(hex_member(inputs, "password"), randomness_of(inputs, "blind_login"));
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(hex_of(state->ke1), outputs.at("KE1").get<std::string>());

    // The server's MAC covers KE1, so this succeeds only because the start step reproduced the
    // recorded message exactly.
    auto keys = finish_opaque_login(std::move(*state), hex_member(outputs, "KE2"), suite_of(v));
    ASSERT_TRUE(keys.ok()) << keys.error().message();
    EXPECT_EQ(hex_of(keys->ke3), outputs.at("KE3").get<std::string>());
    EXPECT_EQ(hex_of(keys->export_key.span()), outputs.at("export_key").get<std::string>());
    EXPECT_EQ(hex_of(keys->session_key.span()), outputs.at("session_key").get<std::string>());
  }
}

TEST(OpaqueExchange, TrailingBytesAfterKe2AreIgnored) {
  const auto v = vectors_of_kind("real").front();
  Bytes ke2 = hex_member(v.at("outputs"), "KE2");
  // The message now has 321 bytes, and the result must equal that for 320.
  ke2.push_back(0xee);
  auto state = start_opaque_login(hex_member(v.at("inputs"), "password"), randomness_of(v.at("inputs"), "blind_login"));
  auto keys = finish_opaque_login(std::move(*state), ke2, suite_of(v));
  ASSERT_TRUE(keys.ok());
  EXPECT_EQ(hex_of(keys->ke3), v.at("outputs").at("KE3").get<std::string>());
}

// Every field of KE2 is authenticated: one flipped bit anywhere past the group
// elements, or a wrong password, is a rejection; a broken group element is a
// malformed answer.
TEST(OpaqueExchange, TamperingAndWrongPassword) {
  const auto v = vectors_of_kind("real").front();
  const auto& inputs = v.at("inputs");
  const Bytes good_ke2 = hex_member(v.at("outputs"), "KE2");
  const std::string malformed =
      "OPAQUE login_finish: Falha na autenticação aPAKE OPAQUE (RFC 9807): CredentialResponse (KE2) inválida";
  struct Case {
    const char* what;
    std::size_t byte;
    // A reference, so the strings it binds to must outlive the table; both do.
    const std::string& message;
  };
  // The offsets fall inside their fields: 40 in 32 to 63, 100 in 64 to 191, 200 in 192 to 223 and
  // 300 in 256 to 319. Offsets 0 and 224 are the first bytes of the two group elements. The nonce
  // and response cases fail at the envelope tag, the server nonce and MAC cases later, at the
  // server's MAC.
  const Case cases[] = {{"masking nonce", 40, kRejected},   {"masked response", 100, kRejected},
                        {"server nonce", 200, kRejected},   {"server MAC", 300, kRejected},
                        {"evaluated element", 0, malformed}, {"server key share", 224, malformed}};
  for (const auto& c : cases) {
    // A new copy for each case keeps the flips from adding up.
    Bytes ke2 = good_ke2;
    // In a group element this flip always gives an invalid encoding: ristretto255 is little-endian
    // and requires the lowest bit of the first byte to be zero.
    ke2[c.byte] ^= 0x01;
    auto state = start_opaque_login(hex_member(inputs, "password"), randomness_of(inputs, "blind_login"));
    auto keys = finish_opaque_login(std::move(*state), ke2, suite_of(v));
    ASSERT_FALSE(keys.ok()) << c.what;
    EXPECT_EQ(keys.error().message(), c.message) << c.what;
    EXPECT_EQ(keys.error().category(), ErrorCategory::Crypto);
  }

  // One changed letter with an intact KE2 leaves the password as the only cause of the rejection.
  auto state = start_opaque_login(as_bytes("CorrectHorseBatteryStaplf"), randomness_of(inputs, "blind_login"));
  auto keys = finish_opaque_login(std::move(*state), good_ke2, suite_of(v));
  ASSERT_FALSE(keys.ok());
  EXPECT_EQ(keys.error().message(), kRejected);
}

TEST(OpaqueExchange, UnregisteredUserAnswerIsRejected) {
  const auto fake = vectors_of_kind("fake");
  ASSERT_EQ(fake.size(), 1u);
  // Fresh randomness is enough here, since the answer must be rejected whatever the blind is.
  auto state = start_opaque_login(as_bytes("CorrectHorseBatteryStaple"), draw_login_randomness());
  auto keys = finish_opaque_login(std::move(*state), hex_member(fake[0].at("outputs"), "KE2"), suite_of(fake[0]));
  ASSERT_FALSE(keys.ok());
  EXPECT_EQ(keys.error().message(), kRejected);
}

TEST(OpaqueExchange, FailedStretchIsARejection) {
  const auto v = vectors_of_kind("real").front();
  OpaqueSuite failing = suite_of(v);
  // Password and KE2 are both right, so only the missing stretch result can cause the rejection.
  failing.stretch = [](foundation::ByteView) -> std::optional<foundation::SecretBuffer> { return std::nullopt; };
  auto state = start_opaque_login(hex_member(v.at("inputs"), "password"), randomness_of(v.at("inputs"), "blind_login"));
  auto keys = finish_opaque_login(std::move(*state), hex_member(v.at("outputs"), "KE2"), failing);
  ASSERT_FALSE(keys.ok());
  EXPECT_EQ(keys.error().message(), kRejected);
}

}  // namespace
}  // namespace quelvar
