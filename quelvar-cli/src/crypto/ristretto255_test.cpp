/*
 * Tests the expander and the group wrappers against JSON vector files, then checks limits and an
 * algebraic round trip computed in place. Small scalars are built by setting the lowest byte of a
 * zeroed buffer, which works because scalars are little-endian.
 */
#include "crypto/ristretto255.h"

#include <gtest/gtest.h>

#include "crypto/test_vectors.h"

namespace quelvar {
namespace {

using test::hex_member;
using test::hex_of;

TEST(ExpandMessageXmd, Rfc9380Sha512Vectors) {
  const auto file = test::load_vector_file("expand_message_xmd_sha512.json");
  const std::string dst = file.at("DST");
  // Guards against a shortened file, with which the loop would pass while checking less.
  ASSERT_EQ(file.at("tests").size(), 10u);
  for (const auto& t : file.at("tests")) {
    const std::string message = t.at("msg");
    const auto out = expand_message_xmd_sha512(as_bytes(message), as_bytes(dst), t.at("len_in_bytes_decimal"));
    ASSERT_TRUE(out) << message;
    EXPECT_EQ(hex_of(out->span()), t.at("uniform_bytes").get<std::string>()) << message;
  }
}

// Covers both sides of the block limit: 255 * 64 = 16320 bytes are granted, while one byte more
// would need a 256th block. A 256-byte DST no longer fits its one-byte length, and a zero length
// yields no block.
TEST(ExpandMessageXmd, RefusesRequestsOutsideItsLimits) {
  const Bytes dst(10, 'd'), long_dst(256, 'd');
  EXPECT_FALSE(expand_message_xmd_sha512({}, dst, 0));
  EXPECT_FALSE(expand_message_xmd_sha512({}, dst, 255 * 64 + 1));
  EXPECT_FALSE(expand_message_xmd_sha512({}, long_dst, 64));
  EXPECT_TRUE(expand_message_xmd_sha512({}, dst, 255 * 64));
}

TEST(Ristretto255, GeneratorMultiples) {
  const auto file = test::load_vector_file("ristretto255.json");
  for (const auto& v : file.at("generator_multiples").at("vectors")) {
    const int multiple = v.at("multiple");
    const Bytes encoding = hex_member(v, "encoding");
    foundation::SecretBuffer scalar(kRistrettoScalarSize);
    // One byte holds the multiple, so the vectors must stay below 256.
    scalar[0] = static_cast<std::uint8_t>(multiple);
    const auto product = ristretto255_scalarmult_base(scalar.span());
    if (multiple == 0) {
      // The identity is a canonical encoding, but never acceptable from a peer.
      EXPECT_FALSE(product);
      EXPECT_FALSE(ristretto255_is_valid_element(encoding));
      continue;
    }
    ASSERT_TRUE(product) << multiple;
    EXPECT_EQ(hex_of(product->span()), hex_of(encoding)) << multiple;
    EXPECT_TRUE(ristretto255_is_valid_element(encoding)) << multiple;
  }
}

TEST(Ristretto255, RejectsEveryInvalidEncoding) {
  const auto file = test::load_vector_file("ristretto255.json");
  const auto& vectors = file.at("invalid_encodings").at("vectors");
  ASSERT_EQ(vectors.size(), 29u);
  // Multiplying by one leaves a valid element unchanged and so cannot give the identity; a refusal
  // therefore comes from the encoding and not from the product.
  foundation::SecretBuffer one(kRistrettoScalarSize);
  one[0] = 1;
  for (const auto& v : vectors) {
    const Bytes encoding = hex_member(v, "encoding");
    EXPECT_FALSE(ristretto255_is_valid_element(encoding)) << v.at("encoding");
    EXPECT_FALSE(ristretto255_scalarmult(one.span(), encoding)) << v.at("encoding");
  }
}

TEST(Ristretto255, ElementDerivationFromUniformBytes) {
  const auto file = test::load_vector_file("ristretto255.json");
  const auto& derivation = file.at("element_derivation");
  for (const auto& v : derivation.at("vectors"))
    EXPECT_EQ(hex_of(ristretto255_from_uniform(hex_member(v, "input"))), v.at("output").get<std::string>());
  // These inputs differ from each other but must all map to one shared element.
  for (const auto& input : derivation.at("same_output_inputs"))
    EXPECT_EQ(hex_of(ristretto255_from_uniform(*hex_decode(input.get<std::string>()))),
              derivation.at("same_output").get<std::string>());
}

// Computes inverse · (scalar · generator) and expects the generator back, so inversion and both
// multiplications must agree on the group order and byte order.
TEST(Ristretto255, ScalarInverseUndoesMultiplication) {
  foundation::SecretBuffer wide(kRistrettoUniformSize);
  // A fixed pattern, 1, 8, 15 and so on modulo 256, keeps the test repeatable and gives a
  // full-width value to reduce.
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const foundation::SecretBuffer scalar = ristretto255_scalar_reduce(wide.span());
  const auto inverse = ristretto255_scalar_invert(scalar.span());
  ASSERT_TRUE(inverse);
  foundation::SecretBuffer one(kRistrettoScalarSize);
  one[0] = 1;
  const auto base = ristretto255_scalarmult_base(one.span());
  const auto there = ristretto255_scalarmult(scalar.span(), base->span());
  const auto back = ristretto255_scalarmult(inverse->span(), there->span());
  EXPECT_EQ(hex_of(back->span()), hex_of(base->span()));
  // Zero has no inverse, so the call must report failure.
  EXPECT_FALSE(ristretto255_scalar_invert(foundation::SecretBuffer(kRistrettoScalarSize).span()));
}

}  // namespace
}  // namespace quelvar
