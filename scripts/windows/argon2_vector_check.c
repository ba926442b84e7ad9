/* Checks the cross-built Argon2 library against one Argon2id vector, under wine.
 * Arguments: memory_kib passes parallelism password salt secret ad tag (bytes in hex).
 * Exit status 0 when the computed tag matches. */
#include <argon2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Decodes the hex arguments into fixed 256-byte buffers, runs Argon2id once over them and compares
   the result with the expected tag. One helper does all the decoding and reports failure as
   (size_t)-1, which main turns into exit status 2; a library error or a differing tag gives 1. */
static size_t from_hex(const char* hex, unsigned char* out, size_t capacity) {
  size_t n = strlen(hex) / 2, i;
  if (n > capacity) return (size_t)-1;
  for (i = 0; i < n; ++i) {
    unsigned int byte;
    if (sscanf(hex + 2 * i, "%2x", &byte) != 1) return (size_t)-1;
    out[i] = (unsigned char)byte;
  }
  return n;
}

int main(int argc, char** argv) {
  unsigned char pwd[256], salt[256], secret[256], ad[256], tag[256], out[256];
  size_t pwd_n, salt_n, secret_n, ad_n, tag_n;
  argon2_context ctx;
  int rc;
  if (argc != 9) return 2;
  pwd_n = from_hex(argv[4], pwd, sizeof pwd);
  salt_n = from_hex(argv[5], salt, sizeof salt);
  secret_n = from_hex(argv[6], secret, sizeof secret);
  ad_n = from_hex(argv[7], ad, sizeof ad);
  tag_n = from_hex(argv[8], tag, sizeof tag);
  /* An empty secret or ad may pass, but an empty tag would leave memcmp nothing to compare. */
  if (pwd_n == (size_t)-1 || salt_n == (size_t)-1 || secret_n == (size_t)-1 ||
      ad_n == (size_t)-1 || tag_n == (size_t)-1 || tag_n == 0)
    return 2;
  /* Zeroing leaves the allocator callbacks null, so the library uses its own allocation. */
  memset(&ctx, 0, sizeof ctx);
  ctx.out = out;
  /* Argon2 hashes the output length too, so it must equal the expected tag's length; a shorter tag
     is no prefix of a longer one. */
  ctx.outlen = (uint32_t)tag_n;
  ctx.pwd = pwd;
  ctx.pwdlen = (uint32_t)pwd_n;
  ctx.salt = salt;
  ctx.saltlen = (uint32_t)salt_n;
  ctx.secret = secret;
  ctx.secretlen = (uint32_t)secret_n;
  ctx.ad = ad;
  ctx.adlen = (uint32_t)ad_n;
  ctx.m_cost = (uint32_t)atoi(argv[1]);
  ctx.t_cost = (uint32_t)atoi(argv[2]);
  /* Lanes change the tag; threads only affect how it is computed. */
  ctx.lanes = ctx.threads = (uint32_t)atoi(argv[3]);
  ctx.version = ARGON2_VERSION_13;
  rc = argon2_ctx(&ctx, Argon2_id);
  if (rc != ARGON2_OK) {
    fprintf(stderr, "argon2_ctx: %s\n", argon2_error_message(rc));
    return 1;
  }
  if (memcmp(out, tag, tag_n) != 0) {
    fprintf(stderr, "Argon2id tag differs from the vector\n");
    return 1;
  }
  printf("Argon2id vector ok\n");
  return 0;
}
