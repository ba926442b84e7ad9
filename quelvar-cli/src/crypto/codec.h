#pragma once
// Text encodings of bytes: lower-case hexadecimal, base64 with padding, base64url
// without padding (written only: nothing here reads it back), and UUID version 4 text.
// Decoders are strict: base64 must be canonical (padding present, unused trailing bits
// zero), so one byte string has exactly one accepted text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/secret_buffer.h"

namespace quelvar {

using Bytes = std::vector<std::uint8_t>;

std::string hex_encode(std::span<const std::uint8_t> bytes);
/// Hex of secret bytes, held in a wiping string.
foundation::SecretString hex_encode_secret(std::span<const std::uint8_t> bytes);
/// Accepts upper- and lower-case digits; nullopt on odd length or a non-hex character.
std::optional<Bytes> hex_decode(std::string_view text);
std::optional<foundation::SecretBuffer> hex_decode_secret(std::string_view text);

std::string base64_encode(std::span<const std::uint8_t> bytes);
/// Decodes canonical base64 into out, whose storage is reused: for decoding many texts
/// in a row. False (and out emptied) when text is not canonical base64.
bool base64_decode_into(std::string_view text, Bytes& out);
/// Decodes canonical base64 into out, which has room for text.size() / 4 * 3 bytes
/// (never fewer: nullopt then, without decoding): for short texts decoded into fixed
/// room, without a buffer to size. The number of bytes, or nullopt when text is not
/// canonical base64; out may then hold part of the bytes.
std::optional<std::size_t> base64_decode_into(std::string_view text, std::span<std::uint8_t> out);
/// Decodes canonical base64 where it lies: the bytes take the place of the text's
/// first bytes (the decoder never writes ahead of what it has read). The number of
/// bytes, or nullopt when text is not canonical base64; the text may then be partly
/// overwritten.
std::optional<std::size_t> base64_decode_in_place(std::span<char> text);

std::string base64url_encode(std::span<const std::uint8_t> bytes);
foundation::SecretString base64url_encode_secret(std::span<const std::uint8_t> bytes);

/// A random UUID version 4 in its 36-character lower-case text form.
std::string uuid_v4();

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace quelvar
