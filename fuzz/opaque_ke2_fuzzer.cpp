// libFuzzer target: KE2, the service's OPAQUE answer, as bytes, finished against
// the state of the published test vector (fuzz_support.h). The vector's own KE2 must
// give the vector's KE3; anything else is a Crypto error.

#include <cstring>

#include "fuzz_support.h"

using namespace quelvar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto keys = finish_opaque_login(fuzz::opaque_state(), {data, size}, fuzz::opaque_suite());
  static const Bytes vector_ke2 = *hex_decode(fuzz::kOpaqueKe2Hex);
  const bool is_vector = size >= vector_ke2.size() && std::memcmp(data, vector_ke2.data(), vector_ke2.size()) == 0;
  if (!keys) {
    fuzz::check(keys.error().category() == ErrorCategory::Crypto, "a KE2 error that is not Crypto");
    fuzz::check(!is_vector, "the test vector's KE2 is refused");
    return 0;
  }
  if (is_vector) fuzz::check(hex_encode(keys->ke3) == fuzz::kOpaqueKe3Hex, "the test vector's KE2 gives another KE3");
  return 0;
}
