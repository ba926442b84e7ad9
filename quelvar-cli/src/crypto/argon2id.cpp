#include "crypto/argon2id.h"

#include <argon2.h>
#include <sodium.h>

#include <limits>

#include "crypto/sodium_init.h"
#include "platform/memory.h"
#include "foundation/wipe_memory.h"

namespace quelvar {
namespace {

// The working memory is mapped on its own rather than taken from the heap, for two
// reasons. Argon2 reads its blocks in a data-dependent random order, and large pages
// make the reference implementation more than twice as fast. And a mapping of its
// own can be kept out of core dumps, which must never hold password-derived blocks.
int allocate_working_memory(std::uint8_t** memory, std::size_t size) {
  std::uint8_t* mapping = platform::map_working_memory(size);
  if (mapping == nullptr) return ARGON2_MEMORY_ALLOCATION_ERROR;
  *memory = mapping;
  return ARGON2_OK;
}

// The blocks hold values derived from the password; they are wiped here rather than
// trusting the library's build-time default, then unmapped.
void free_working_memory(std::uint8_t* memory, std::size_t size) {
  if (memory == nullptr) return;
  foundation::wipe_memory(memory, size);
  platform::unmap_working_memory(memory, size);
}

template <class Size>
bool fits_u32(Size size) {
  return size <= std::numeric_limits<std::uint32_t>::max();
}

// libargon2 takes non-const pointers only so that it can clear inputs on request;
// no clearing flag is set here, so the inputs are only read.
std::uint8_t* readable(foundation::ByteView bytes) { return const_cast<std::uint8_t*>(bytes.data()); }

}  // namespace

std::optional<foundation::SecretBuffer> argon2id_hash(const Argon2idInput& input, const Argon2idParams& params) {
  if (!fits_u32(input.password.size()) || !fits_u32(input.salt.size()) || !fits_u32(input.secret.size()) ||
      !fits_u32(input.associated_data.size()) || !fits_u32(params.output_length))
    return std::nullopt;
  ensure_sodium_initialised();

  foundation::SecretBuffer tag(params.output_length);
  argon2_context context{};
  context.out = tag.data();
  context.outlen = static_cast<std::uint32_t>(tag.size());
  context.pwd = readable(input.password);
  context.pwdlen = static_cast<std::uint32_t>(input.password.size());
  context.salt = readable(input.salt);
  context.saltlen = static_cast<std::uint32_t>(input.salt.size());
  context.secret = readable(input.secret);
  context.secretlen = static_cast<std::uint32_t>(input.secret.size());
  context.ad = readable(input.associated_data);
  context.adlen = static_cast<std::uint32_t>(input.associated_data.size());
  context.t_cost = params.passes;
  context.m_cost = params.memory_kib;
  context.lanes = params.lanes;
  context.threads = params.threads;
  context.version = ARGON2_VERSION_13;
  context.allocate_cbk = allocate_working_memory;
  context.free_cbk = free_working_memory;
  context.flags = ARGON2_DEFAULT_FLAGS;

  if (argon2_ctx(&context, Argon2_id) != ARGON2_OK) return std::nullopt;
  return tag;
}

}  // namespace quelvar
