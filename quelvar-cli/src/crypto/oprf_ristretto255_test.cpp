/*
 * Compares the context string, key derivation, blinding and finalizing with values from a JSON
 * vector file, and checks one refusal without it. Fixed blinds from the file make the blinded
 * elements reproducible.
 */
#include "crypto/oprf_ristretto255.h"

#include <gtest/gtest.h>

#include "crypto/test_vectors.h"

namespace quelvar {
namespace {

using test::hex_member;
using test::hex_of;

TEST(Oprf, ContextStringNamesTheSuiteInBaseMode) {
  const auto file = test::load_vector_file("oprf_ristretto255_sha512.json");
  const Bytes group_dst = hex_member(file, "groupDST");
  const std::string prefix = "HashToGroup-";
  // Must hold before the subspan below, which skips the prefix and needs the tag to be at least
  // that long.
  ASSERT_EQ(group_dst.size(), prefix.size() + oprf_context_string().size());
  EXPECT_EQ(hex_of(foundation::ByteView(group_dst).subspan(prefix.size())), hex_of(oprf_context_string()));
}

TEST(Oprf, DeriveKeyPairVector) {
  const auto file = test::load_vector_file("oprf_ristretto255_sha512.json");
  const auto pair = oprf_derive_key_pair(hex_member(file, "Seed"), hex_member(file, "KeyInfo"));
  ASSERT_TRUE(pair);
  EXPECT_EQ(hex_of(pair->private_key.span()), file.at("skSm").get<std::string>());
}

TEST(Oprf, BlindAndFinalizeVectors) {
  const auto file = test::load_vector_file("oprf_ristretto255_sha512.json");
  // Without the count, an empty list would let the loop pass with nothing checked.
  ASSERT_EQ(file.at("vectors").size(), 2u);
  for (const auto& v : file.at("vectors")) {
    const Bytes input = hex_member(v, "Input");
    const Bytes blind = hex_member(v, "Blind");
    const auto blinded = oprf_blind(input, blind);
    ASSERT_TRUE(blinded);
    EXPECT_EQ(hex_of(*blinded), v.at("BlindedElement").get<std::string>());
    const auto output = oprf_finalize(input, blind, hex_member(v, "EvaluationElement"));
    ASSERT_TRUE(output);
    EXPECT_EQ(hex_of(output->span()), v.at("Output").get<std::string>());
  }
}

// The identity encodes as 32 zero bytes. The blind is random and non-zero, so its inversion
// succeeds and the refusal comes from the element check.
TEST(Oprf, FinalizeRefusesTheIdentityAsEvaluatedElement) {
  const Bytes identity(kRistrettoElementSize, 0);
  EXPECT_FALSE(oprf_finalize(as_bytes("x"), oprf_random_blind().span(), identity));
}

}  // namespace
}  // namespace quelvar
