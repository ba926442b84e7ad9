// libFuzzer target: the session file. The first byte picks the layer:
//   0      the rest is the decrypted session record (the JSON reader);
//   else   the rest is a whole file, opened under the fixed fuzz session key (the
//          header and authentication checks; the seeds hold real files sealed
//          under that key, so their records get read too).

#include "fuzz_support.h"
#include "state/session_file.h"

using namespace quelvar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const foundation::SecretBuffer key = fuzz::session_key();
  const auto session = data[0] == 0 ? read_session_record(fuzz::as_text(data + 1, size - 1))
                                    : open_session_bytes({data + 1, size - 1}, key);
  if (!session) fuzz::check(session.error().category() == ErrorCategory::Crypto, "a session error that is not Crypto");
  return 0;
}
