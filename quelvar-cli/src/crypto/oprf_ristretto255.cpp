/*
 * Blinds an input into a group element, then strips the blind from the evaluated element and
 * hashes the result to a 64-byte output; a separate path derives a key pair from a seed.
 * oprf_finalize needs the same input and blind that oprf_blind was given, and nothing here keeps
 * them between the two calls. Group arithmetic and element checks are left to the ristretto255
 * functions, whose nullopt is passed on to the caller.
 */
#include "crypto/oprf_ristretto255.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "crypto/random.h"
#include "foundation/wipe_memory.h"

namespace quelvar {
namespace {

// An array and not a string literal: the 0x00 in the middle would end a C string, and a literal's
// terminator would be counted by sizeof. It holds exactly 28 bytes, so "HashToGroup-" gives a
// 40-byte tag.
constexpr std::uint8_t kContextString[] = {'O', 'P', 'R', 'F', 'V', '1', '-', 0x00, '-', 'r', 'i', 's', 't', 'r',
                                           'e', 't', 't', 'o', '2', '5', '5', '-', 'S', 'H', 'A', '5', '1', '2'};

// Domain tags: a fixed prefix joined to the context string.
foundation::SecretBuffer tagged(std::string_view prefix, foundation::ByteView rest = {}) {
  foundation::SecretBuffer out(prefix.size() + sizeof kContextString + rest.size());
  auto* cursor = std::copy(prefix.begin(), prefix.end(), out.data());
  cursor = std::copy(std::begin(kContextString), std::end(kContextString), cursor);
  std::copy(rest.begin(), rest.end(), cursor);
  return out;
}

// Big-endian: 300 becomes 0x01, 0x2c. Higher bits are dropped, so 65536 would read as 0; callers
// refuse inputs above 0xffff first.
std::array<std::uint8_t, 2> length_prefix(std::size_t size) {
  return {static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size & 0xff)};
}

}  // namespace

foundation::ByteView oprf_context_string() { return foundation::ByteView(kContextString, sizeof kContextString); }

foundation::SecretBuffer oprf_random_blind() {
  for (;;) {
    // Reducing 64 bytes instead of 32 keeps the bias towards some scalars negligible.
    const foundation::SecretBuffer wide = random_secret(kRistrettoUniformSize);
    foundation::SecretBuffer blind = ristretto255_scalar_reduce(wide.span());
    if (!ristretto255_scalar_is_zero(blind.span())) return blind;
  }
}

std::optional<RistrettoElement> oprf_blind(foundation::ByteView input, foundation::ByteView blind) {
  const foundation::SecretBuffer dst = tagged("HashToGroup-");
  const foundation::SecretBuffer input_element = ristretto255_hash_to_group(input, dst.span());
  auto blinded = ristretto255_scalarmult(blind, input_element.span());
  if (!blinded) return std::nullopt;
  RistrettoElement out;
  std::copy(blinded->data(), blinded->data() + out.size(), out.begin());
  return out;
}

std::optional<foundation::SecretBuffer> oprf_finalize(foundation::ByteView input, foundation::ByteView blind, foundation::ByteView evaluated_element) {
  if (input.size() > 0xffff) return std::nullopt;
  auto inverse = ristretto255_scalar_invert(blind);
  if (!inverse) return std::nullopt;
  // For an evaluated element k · blind · P this gives k · P, so the output does not depend on the
  // random blind.
  auto unblinded = ristretto255_scalarmult(inverse->span(), evaluated_element);
  if (!unblinded) return std::nullopt;

  static constexpr std::string_view kFinalize = "Finalize";
  const auto input_length = length_prefix(input.size());
  const auto element_length = length_prefix(unblinded->size());
  foundation::SecretBuffer output(kOprfOutputSize);
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  // The lengths fix where each part ends. A 3-byte input hashes 2 + 3 + 2 + 32 + 8 = 47 bytes.
  crypto_hash_sha512_update(&state, input_length.data(), input_length.size());
  crypto_hash_sha512_update(&state, input.data(), input.size());
  crypto_hash_sha512_update(&state, element_length.data(), element_length.size());
  crypto_hash_sha512_update(&state, unblinded->data(), unblinded->size());
  crypto_hash_sha512_update(&state, reinterpret_cast<const std::uint8_t*>(kFinalize.data()), kFinalize.size());
  crypto_hash_sha512_final(&state, output.data());
  // The state can still hold raw input bytes in its block buffer.
  foundation::wipe_memory(&state, sizeof state);
  return output;
}

std::optional<DerivedKeyPair> oprf_derive_key_pair(foundation::ByteView seed, foundation::ByteView info) {
  if (info.size() > 0xffff) return std::nullopt;
  const foundation::SecretBuffer dst = tagged("DeriveKeyPair");
  // seed ‖ I2OSP(len(info), 2) ‖ info ‖ counter, the counter rewritten in place.
  foundation::SecretBuffer derive_input(seed.size() + 2 + info.size() + 1);
  const auto info_length = length_prefix(info.size());
  auto* cursor = std::copy(seed.begin(), seed.end(), derive_input.data());
  cursor = std::copy(info_length.begin(), info_length.end(), cursor);
  // The cursor now rests on the last byte, which each round overwrites with the counter.
  cursor = std::copy(info.begin(), info.end(), cursor);
  // An 8-bit counter would wrap from 255 to 0 and never end the loop.
  for (unsigned counter = 0; counter <= 255; ++counter) {
    *cursor = static_cast<std::uint8_t>(counter);
    foundation::SecretBuffer private_key = ristretto255_hash_to_scalar(derive_input.span(), dst.span());
    if (ristretto255_scalar_is_zero(private_key.span())) continue;
    // Has to come before the private key is moved into the pair.
    auto public_key = ristretto255_scalarmult_base(private_key.span());
    if (!public_key) return std::nullopt;
    DerivedKeyPair pair{std::move(private_key), {}};
    std::copy(public_key->data(), public_key->data() + pair.public_key.size(), pair.public_key.begin());
    return pair;
  }
  return std::nullopt;
}

}  // namespace quelvar
