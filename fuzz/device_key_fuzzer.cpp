// libFuzzer target: the text of the device key file. A key that is read must be
// exactly a 32-byte seed and yield a public key.

#include "fuzz_support.h"
#include "state/device_key.h"

using namespace quelvar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto key = read_device_key_text(fuzz::as_text(data, size));
  if (!key) {
    const ErrorCategory category = key.error().category();
    fuzz::check(category == ErrorCategory::Config || category == ErrorCategory::Io, "a device key error of another kind");
    return 0;
  }
  fuzz::check(key->size() == 32, "a device key that is not 32 bytes");
  fuzz::check(device_public_key_hex(*key).size() == 64, "a public key that is not 64 hex digits");
  return 0;
}
