// OpenSSL's libcrypto, loaded when the first hash or cipher is needed rather than when
// the program starts.
//
// Loading libcrypto costs about as much as everything else `quelvar --version` does:
// some 3,400 symbol bindings and its constructors. Only the commands that decrypt the
// vault, hash a password or reach the network use it, and libcurl needs the same copy
// (it is started without its configuration file once, for the whole process: see
// crypto/openssl_init.cpp). So the program is not linked against it: this file defines
// the few OpenSSL functions the client calls, and each forwards to the real one,
// resolved from "libcrypto.so.3" on first use. libcurl's own load then finds that copy
// already in the process.

#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/library_symbols_posix.h"

namespace {

// Every OpenSSL function the client calls, once.
#define QUELVAR_CRYPTO_FUNCTIONS(X) \
  X(OPENSSL_init_crypto) \
  X(EVP_CIPHER_fetch) \
  X(EVP_CIPHER_CTX_new) \
  X(EVP_CIPHER_CTX_free) \
  X(EVP_CIPHER_CTX_ctrl) \
  X(EVP_EncryptInit_ex) \
  X(EVP_EncryptUpdate) \
  X(EVP_EncryptFinal_ex) \
  X(EVP_DecryptInit_ex) \
  X(EVP_DecryptUpdate) \
  X(EVP_DecryptFinal_ex) \
  X(EVP_MD_CTX_new) \
  X(EVP_MD_CTX_free) \
  X(EVP_DigestInit_ex) \
  X(EVP_DigestUpdate) \
  X(EVP_DigestFinal_ex) \
  X(EVP_sha1)

struct CryptoLibrary {
  static constexpr const char* kLibrary = "libcrypto.so.3";
  // Bound as the loader binds a linked library: each function when first called.
  static constexpr int kBinding = RTLD_LAZY;
  QUELVAR_LIBRARY_FUNCTION_SLOTS(QUELVAR_CRYPTO_FUNCTIONS)
};

const CryptoLibrary& crypto_library() { return quelvar::platform::library_functions<CryptoLibrary>(); }

// OpenSSL is started before anything else of it is called (crypto/openssl_init.cpp),
// and that start ends the process when it fails, so a missing library is never seen
// past OPENSSL_init_crypto.
const CryptoLibrary& loaded() { return quelvar::platform::loaded_library_functions<CryptoLibrary>(); }

}  // namespace

extern "C" {

int OPENSSL_init_crypto(uint64_t options, const OPENSSL_INIT_SETTINGS* settings) {
  const CryptoLibrary& library = crypto_library();
  return library.complete ? library.OPENSSL_init_crypto(options, settings) : 0;
}

EVP_CIPHER* EVP_CIPHER_fetch(OSSL_LIB_CTX* context, const char* algorithm, const char* properties) {
  return loaded().EVP_CIPHER_fetch(context, algorithm, properties);
}
EVP_CIPHER_CTX* EVP_CIPHER_CTX_new(void) { return loaded().EVP_CIPHER_CTX_new(); }
void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* context) { loaded().EVP_CIPHER_CTX_free(context); }
int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* context, int type, int argument, void* pointer) {
  return loaded().EVP_CIPHER_CTX_ctrl(context, type, argument, pointer);
}
int EVP_EncryptInit_ex(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
                       const unsigned char* iv) {
  return loaded().EVP_EncryptInit_ex(context, cipher, engine, key, iv);
}
int EVP_EncryptUpdate(EVP_CIPHER_CTX* context, unsigned char* out, int* out_length, const unsigned char* in,
                      int in_length) {
  return loaded().EVP_EncryptUpdate(context, out, out_length, in, in_length);
}
int EVP_EncryptFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* out_length) {
  return loaded().EVP_EncryptFinal_ex(context, out, out_length);
}
int EVP_DecryptInit_ex(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
                       const unsigned char* iv) {
  return loaded().EVP_DecryptInit_ex(context, cipher, engine, key, iv);
}
int EVP_DecryptUpdate(EVP_CIPHER_CTX* context, unsigned char* out, int* out_length, const unsigned char* in,
                      int in_length) {
  return loaded().EVP_DecryptUpdate(context, out, out_length, in, in_length);
}
int EVP_DecryptFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* out_length) {
  return loaded().EVP_DecryptFinal_ex(context, out, out_length);
}
EVP_MD_CTX* EVP_MD_CTX_new(void) { return loaded().EVP_MD_CTX_new(); }
void EVP_MD_CTX_free(EVP_MD_CTX* context) { loaded().EVP_MD_CTX_free(context); }
int EVP_DigestInit_ex(EVP_MD_CTX* context, const EVP_MD* digest, ENGINE* engine) {
  return loaded().EVP_DigestInit_ex(context, digest, engine);
}
int EVP_DigestUpdate(EVP_MD_CTX* context, const void* data, size_t length) {
  return loaded().EVP_DigestUpdate(context, data, length);
}
int EVP_DigestFinal_ex(EVP_MD_CTX* context, unsigned char* digest, unsigned int* length) {
  return loaded().EVP_DigestFinal_ex(context, digest, length);
}
const EVP_MD* EVP_sha1(void) { return loaded().EVP_sha1(); }

}  // extern "C"
