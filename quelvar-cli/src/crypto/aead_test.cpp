#include "crypto/aead.h"

#include <gtest/gtest.h>

#include <string>

#include "crypto/codec.h"

namespace quelvar {
namespace {

Bytes filled(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 31 * i);
  return bytes;
}

// A kept key is expanded once and must give way to another key as soon as one comes,
// and a box that does not verify is refused whichever way it is opened.
TEST(Aes256GcmOpener, KeptKeyFollowsTheKeyGiven) {
  const Bytes keys[] = {filled(32, 1), filled(32, 2)};
  const Bytes nonce = filled(12, 3);
  const std::string associated = "quelvar-record-key-wrap-v1:a:i";
  const Bytes plaintext = filled(300, 4);
  SealedBox boxes[2];
  for (int k = 0; k < 2; ++k) boxes[k] = *aes256gcm_seal(keys[k], nonce, as_bytes(associated), plaintext);

  struct Case {
    int key;
    int box;
    bool tampered;
    bool opens;
  };
  const Case cases[] = {{0, 0, false, true}, {0, 0, false, true}, {1, 1, false, true}, {0, 0, false, true},
                        {0, 1, false, false}, {1, 1, true, false}, {1, 1, false, true}};
  Aes256GcmOpener opener;
  for (const Case& c : cases) {
    SealedBox box = boxes[c.box];
    if (c.tampered) box.ciphertext[7] ^= 1;
    for (const bool kept : {true, false}) {
      Bytes out(plaintext.size());
      const bool opened = kept ? opener.open_with_kept_key(keys[c.key], nonce, as_bytes(associated), box.ciphertext,
                                                           box.tag, out)
                               : opener.open(keys[c.key], nonce, as_bytes(associated), box.ciphertext, box.tag, out);
      ASSERT_EQ(opened, c.opens) << "key " << c.key << " box " << c.box << " kept " << kept;
      if (c.opens) {
        EXPECT_EQ(out, plaintext);
      }
    }
  }
}

}  // namespace
}  // namespace quelvar
