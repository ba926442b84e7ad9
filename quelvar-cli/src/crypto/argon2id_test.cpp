/*
 * Checks argon2id_hash against a known answer and against input it must refuse. The vector
 * supplies both the inputs and the expected tag, which is compared as hex.
 */
#include "crypto/argon2id.h"

#include <gtest/gtest.h>

#include "crypto/test_vectors.h"

namespace quelvar {
namespace {

using test::hex_member;

TEST(Argon2id, Rfc9106Vector) {
  const auto file = test::load_vector_file("argon2id.json");
  ASSERT_EQ(file.at("vectors").size(), 1u);
  const auto& v = file.at("vectors")[0];
  ASSERT_EQ(v.at("version").get<int>(), 0x13);
  const Bytes password = hex_member(v, "password"), salt = hex_member(v, "salt");
  const Bytes secret = hex_member(v, "secret"), associated_data = hex_member(v, "associated_data");
  // Lanes are part of the hash and threads are not, though both start from the vector's
  // parallelism; the second run below changes threads alone.
  const Argon2idParams params{.memory_kib = v.at("memory_kib"),
                              .passes = v.at("passes"),
                              .lanes = v.at("parallelism"),
                              .threads = v.at("parallelism"),
                              .output_length = v.at("tag_length")};
  const auto tag = argon2id_hash({password, salt, secret, associated_data}, params);
  // Stops the test here on nullopt, since the next line dereferences the tag.
  ASSERT_TRUE(tag);
  EXPECT_EQ(test::hex_of(tag->span()), v.at("tag").get<std::string>());

  // The tag does not depend on how many threads fill the lanes.
  Argon2idParams one_thread = params;
  one_thread.threads = 1;
  const auto again = argon2id_hash({password, salt, secret, associated_data}, one_thread);
  ASSERT_TRUE(again);
  EXPECT_EQ(test::hex_of(again->span()), v.at("tag").get<std::string>());
}

TEST(Argon2id, RefusedParametersAreNotAnOutput) {
  // The salt is the reason for the refusal: libargon2 wants at least 8 bytes and gets 4, while 64
  // KiB is enough memory for one lane.
  const Bytes password(8, 1), short_salt(4, 2);
  EXPECT_FALSE(argon2id_hash({password, short_salt}, {.memory_kib = 64, .passes = 1, .lanes = 1, .threads = 1,
                                                      .output_length = 32}));
}

}  // namespace
}  // namespace quelvar
