#include "crypto/sha1_secret.h"

#include <openssl/evp.h>

#include <memory>

#include "crypto/openssl_init.h"

namespace quelvar {
namespace {

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

foundation::SecretBuffer sha1_secret(foundation::ByteView data) {
  ensure_openssl_started_without_configuration();
  foundation::SecretBuffer digest(20);
  // The provider clears its hashing state when the context is freed, so only the
  // digest buffer is left holding anything derived from data.
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> ctx(EVP_MD_CTX_new());
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size())
    return {};
  return digest;
}

}  // namespace quelvar
