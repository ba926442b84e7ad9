/*
 * Makes proofs with make_dpop_proof, or with make_dpop_proof_at where the clock matters, and takes
 * them apart again to check layout, claims and signature. decode does the taking apart for these
 * tests: it splits the proof at its two dots, turns each part back into bytes and keeps both the
 * raw JSON text and the parsed form. Expected keys, hashes and signature checks come from the
 * crypto helpers. A test asserts that the proof was made before it decodes it, since a failed
 * result holds no text to read.
 */
#include "api/dpop_proof.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "crypto/codec.h"
#include "crypto/hash.h"

namespace quelvar {
namespace {

using nlohmann::ordered_json;

// The texts show what parsing hides, such as spaces and escapes; the parsed forms serve for single
// values. signing_input stays encoded because the signature covers the encoded text, not the JSON
// inside it.
struct DecodedProof {
  std::string header_text;
  std::string claims_text;
  ordered_json header;
  ordered_json claims;
  Bytes signature;
  std::string signing_input;
};

// base64url without padding, read as the base64 it maps onto.
std::optional<Bytes> base64url_decode(std::string_view text) {
  std::string base64(text);
  for (char& c : base64) c = c == '-' ? '+' : c == '_' ? '/' : c;
  // Padding fills the last group of four: 43 characters get one '=', 86 get two. The outer
  // remainder keeps a length already divisible by four from getting four.
  base64.append((4 - base64.size() % 4) % 4, '=');
  Bytes bytes;
  // The check looks at the text as given, not at the padded copy, so a part that arrives with its
  // own padding is refused.
  if (text.find('=') != std::string_view::npos || !base64_decode_into(base64, bytes)) return std::nullopt;
  return bytes;
}

DecodedProof decode(const std::string& proof) {
  EXPECT_EQ(proof.find_first_of("=+/ "), std::string::npos) << proof;
  const auto first = proof.find('.');
  const auto second = proof.find('.', first + 1);
  EXPECT_NE(second, std::string::npos);
  EXPECT_EQ(proof.find('.', second + 1), std::string::npos);
  DecodedProof d;
  const auto text = [](std::string_view part) {
    const auto bytes = base64url_decode(part);
    EXPECT_TRUE(bytes.has_value()) << part;
    // A part that does not decode becomes empty text, which the JSON parser then rejects by
    // throwing, so the test ends there.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  };
  d.header_text = text(std::string_view(proof).substr(0, first));
  d.claims_text = text(std::string_view(proof).substr(first + 1, second - first - 1));
  d.header = ordered_json::parse(d.header_text);
  d.claims = ordered_json::parse(d.claims_text);
  // 64 signature bytes are 21 groups of three, giving 84 characters, and one byte left over,
  // giving two more.
  EXPECT_EQ(proof.size() - second - 1, 86u);
  d.signature = base64url_decode(std::string_view(proof).substr(second + 1)).value_or(Bytes{});
  d.signing_input = proof.substr(0, second);
  return d;
}

// Signing keys must be 32 bytes long; another length makes the call return an error instead of a
// proof.
const Bytes kSeed(32, 7);

TEST(DpopProofTest, HasTheFixedLayoutAndAValidSignature) {
  const auto proof = make_dpop_proof(kSeed, "GET", "https://api.example.com/v1/account/me", "token-abc");
  ASSERT_TRUE(proof.ok());
  const auto d = decode(*proof);

  const auto x = d.header["jwk"]["x"].get<std::string>();
  EXPECT_EQ(x.size(), 43u);
  // Compared as text, so that a changed member order or an added space fails too. The 43
  // characters of x are the 32 key bytes without padding.
  EXPECT_EQ(d.header_text, R"({"typ":"dpop+jwt","alg":"EdDSA","jwk":{"kty":"OKP","crv":"Ed25519","x":")" + x + "\"}}");
  const auto public_key = base64url_decode(x).value();
  ASSERT_EQ(public_key.size(), 32u);
  const auto expected_key = ed25519_public_key(kSeed);
  EXPECT_EQ(public_key, Bytes(expected_key.begin(), expected_key.end()));

  ASSERT_EQ(d.signature.size(), 64u);
  EXPECT_TRUE(ed25519_verify(public_key, as_bytes(d.signing_input), d.signature));

  // ordered_json keeps members as they stood in the text, so this list checks their order as well
  // as their names.
  std::vector<std::string> names;
  for (const auto& [name, value] : d.claims.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"jti", "htm", "htu", "iat", "ath"}));
  const auto jti = d.claims["jti"].get<std::string>();
  ASSERT_EQ(jti.size(), 36u);
  // In the 8-4-4-4-12 form of a UUID, index 14 is the version digit and index 19 carries the
  // variant, whose two top bits 10 leave only 8, 9, a or b.
  EXPECT_EQ(jti[14], '4');
  EXPECT_NE(std::string("89ab").find(jti[19]), std::string::npos);
  EXPECT_EQ(jti.find_first_not_of("0123456789abcdef-"), std::string::npos);
  EXPECT_EQ(d.claims["htm"], "GET");
  EXPECT_EQ(d.claims["htu"], "https://api.example.com/v1/account/me");
  EXPECT_TRUE(d.claims["iat"].is_number_integer());
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_LE(std::abs(d.claims["iat"].get<std::int64_t>() - now), 5);
  EXPECT_EQ(d.claims["ath"], base64url_encode(sha256(as_bytes("token-abc"))));
  EXPECT_EQ(d.claims["ath"].get<std::string>().size(), 43u);
  EXPECT_EQ(d.claims_text.find(' '), std::string::npos);
}

TEST(DpopProofTest, WithoutATokenHasNoAth) {
  const auto proof = make_dpop_proof(kSeed, "POST", "http://localhost:8080/v1/auth/login/finish");
  ASSERT_TRUE(proof.ok());
  const auto d = decode(*proof);
  EXPECT_EQ(d.claims.size(), 4u);
  EXPECT_FALSE(d.claims.contains("ath"));
  // The search in the raw text works because no other value can contain these letters: the URL has
  // "auth", and the jti has only hexadecimal digits and dashes.
  EXPECT_EQ(d.claims_text.find("ath"), std::string::npos);
}

TEST(DpopProofTest, CutsTheUrlAndNormalisesTheMethod) {
  struct Case {
    const char* method;
    const char* url;
    const char* htm;
    const char* htu;
  };
  // The cut falls at whichever of '?' and '#' comes first, so "#frag?y" goes as a whole. Apart
  // from that cut the URL is kept byte for byte: capitals, the default port and %7E stay. The
  // method is trimmed and put in capitals.
  const Case cases[] = {
      {"GET", "https://a.example/v1/vault/items?record_type=LOGIN", "GET", "https://a.example/v1/vault/items"},
      {"GET", "https://a.example/v1/x#frag?y", "GET", "https://a.example/v1/x"},
      {" post\t", "HTTPS://A.example:443/%7Ex/", "POST", "HTTPS://A.example:443/%7Ex/"},
      {"pUt", "https://a.example/?", "PUT", "https://a.example/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto proof = make_dpop_proof(kSeed, c.method, c.url, "t");
    ASSERT_TRUE(proof.ok());
    const auto d = decode(*proof);
    EXPECT_EQ(d.claims["htm"], c.htm);
    EXPECT_EQ(d.claims["htu"], c.htu);
  }
}

// Both proofs usually fall in the same second, and Ed25519 gives equal signatures for equal input,
// so the jti is what has to make them differ.
TEST(DpopProofTest, EveryProofIsFresh) {
  const auto a = make_dpop_proof(kSeed, "GET", "https://a.example/v1/account/me", "t");
  const auto b = make_dpop_proof(kSeed, "GET", "https://a.example/v1/account/me", "t");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->substr(0, a->find('.')), b->substr(0, b->find('.')));  // same device, same header
  EXPECT_NE(decode(*a).claims["jti"], decode(*b).claims["jti"]);
  EXPECT_NE(*a, *b);
}

// Kept or not, and whatever key came before: a proof must name and be signed by the
// device key it was made with.
TEST(DpopProofTest, EachProofNamesAndIsSignedByItsOwnDeviceKey) {
  const Bytes other_seed(32, 9);
  std::optional<DpopKeyKeeping> keeping;
  // The rounds go from no keeping to a keeping held over two rounds and back to none. In a kept
  // round the seeds make the signer get replaced, reused and replaced again; the second kept round
  // starts with the signer the first one left behind.
  for (const bool kept : {false, true, true, false}) {
    if (kept && !keeping) keeping.emplace();
    if (!kept) keeping.reset();
    for (const Bytes* seed : {&kSeed, &other_seed, &other_seed, &kSeed}) {
      const auto proof = make_dpop_proof(*seed, "GET", "https://a.example/v1/security/hibp-range/ABCDE", "t");
      ASSERT_TRUE(proof.ok());
      const auto d = decode(*proof);
      const auto expected_key = ed25519_public_key(*seed);
      const auto public_key = base64url_decode(d.header["jwk"]["x"].get<std::string>()).value();
      EXPECT_EQ(public_key, Bytes(expected_key.begin(), expected_key.end()));
      EXPECT_TRUE(ed25519_verify(public_key, as_bytes(d.signing_input), d.signature));
    }
  }
}

// Text that is not UTF-8 is replaced, not refused: the proof is made and the service
// refuses it.
TEST(DpopProofTest, EscapesJsonTextInTheClaims) {
  // The claim is looked up in the raw text, since parsing would undo the escapes. In the second
  // case 0xff and the unfinished 0xc3 each become one U+FFFD, written EF BF BD.
  const struct {
    const char* url;
    const char* claim;
  } cases[] = {
      {"https://a.example/\"q\\\x01", R"("htu":"https://a.example/\"q\\\u0001")"},
      {"https://a.example/\xff\xc3", "\"htu\":\"https://a.example/\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto proof = make_dpop_proof(kSeed, "GET", c.url, std::nullopt);
    ASSERT_TRUE(proof.ok());
    EXPECT_NE(decode(*proof).claims_text.find(c.claim), std::string::npos);
  }
}

TEST(DpopProofTest, RefusesAClockBefore1970) {
  const auto before = std::chrono::system_clock::time_point(std::chrono::seconds(-1));
  const auto proof = make_dpop_proof_at(before, kSeed, "GET", "https://a.example/", "t");
  ASSERT_FALSE(proof.ok());
  EXPECT_EQ(proof.error().display(), "Erro criptográfico: Relógio do sistema inválido");

  // Whole seconds are cut, not rounded: 1999 ms gives an iat of 1.
  const auto epoch = make_dpop_proof_at(std::chrono::system_clock::time_point(std::chrono::milliseconds(1999)), kSeed,
                                        "GET", "https://a.example/", "t");
  ASSERT_TRUE(epoch.ok());
  EXPECT_EQ(decode(*epoch).claims["iat"], 1);
}

}  // namespace
}  // namespace quelvar
