/*
 * Turns bytes into hexadecimal and base64 text and back through a few templates that take the
 * output container as a parameter, so plain strings and secret-holding types share the same loops.
 * The public functions size or check the output, pick the alphabet and padding, and translate a
 * failed decode into false or nullopt. Base64 decoding runs in two stages: whole groups of four go
 * to the group decoder, then the reverse table here handles the last partial group and judges
 * whether the text is canonical.
 */
#include "crypto/codec.h"

#include <array>

#include "crypto/base64_groups.h"
#include "crypto/random.h"

namespace quelvar {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Returns -1 for a non-digit, since 0 is a valid digit value; hex_decode_to tests for negatives
// before it combines two digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class Out>
void hex_encode_to(std::span<const std::uint8_t> bytes, Out& out) {
  out.resize(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kHexDigits[bytes[i] >> 4];
    out[2 * i + 1] = kHexDigits[bytes[i] & 0x0f];
  }
}

template <class Out>
bool hex_decode_to(std::string_view text, Out& out) {
  // The caller has already sized out to half the text, rounded down, so an odd length must be
  // refused here or its last digit would be silently dropped.
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size() / 2; ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

// base64 keeps its "=" padding; base64url goes without.
enum class Padding { Padded, Unpadded };

template <class Out>
void base64_encode_to(std::span<const std::uint8_t> bytes, const char* alphabet, Padding padding, Out& out) {
  out.clear();
  // Room for the padded length, rounded up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8
  // characters. Unpadded text fits too, so appending never outgrows the reservation.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form one 24-bit number that is cut into four 6-bit indexes: "foo" is 0x666f6f,
    // which gives 25, 38, 61 and 47, hence "Zm9v".
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // A lone byte fills one symbol and two bits of the next; the shift leaves the other four bits
  // zero, as the decoder demands. "f" gives 25 and 32, hence "Zg".
  if (rest == 1) {
    const std::uint32_t v = bytes[i] << 16;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    if (padding == Padding::Padded) out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    if (padding == Padding::Padded) out += '=';
  }
}

std::array<std::int8_t, 256> make_reverse(const char* alphabet) {
  std::array<std::int8_t, 256> table{};
  // -1 marks symbols outside the alphabet, "=" among them; zero would not do, because it is the
  // value of "A".
  table.fill(-1);
  // The cast to unsigned char keeps the index within 0 to 255 where char is signed.
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

// Decodes canonical base64: the length is a multiple of four with the padding, and the
// unused bits of the last symbol are zero.
template <class Out>
bool base64_decode_to(std::string_view text, const std::array<std::int8_t, 256>& reverse, Out& out,
                      std::size_t& written) {
  std::size_t symbols = text.size();
  if (text.size() % 4 != 0) return false;
  if (symbols > 0 && text[symbols - 1] == '=') --symbols;
  // A second "=" is dropped only when the first one was, so at most two go. In "Z===" the third
  // stays among the symbols and fails the table lookup.
  if (symbols > 0 && text[symbols - 1] == '=' && symbols == text.size() - 1) --symbols;
  if (symbols % 4 == 1) return false;
  // Whole groups of four symbols first, three bytes each: a vault answer is mostly
  // base64, and this is where decoding spends its time.
  const std::size_t whole = symbols / 4 * 4;
  // Works in place as well, because each group writes three bytes where four were read.
  if (!decode_base64_groups(text.substr(0, whole), out.data())) return false;
  std::size_t i = whole;
  std::uint8_t* const start = out.data();
  std::uint8_t* next = start + whole / 4 * 3;
  // Collects the symbols left after the whole groups. For "Zg==" they are 25 and 32, giving 25 *
  // 64 + 32 = 1632 in 12 bits; shifting out 4 yields 102, "f", with 4 bits left over.
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (; i < symbols; ++i) {
    const int v = reverse[static_cast<unsigned char>(text[i])];
    if (v < 0) return false;
    accumulator = accumulator << 6 | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *next++ = static_cast<std::uint8_t>(accumulator >> bits);
    }
  }
  written = static_cast<std::size_t>(next - start);
  // The leftover bits must be zero. "Zh==" would also yield "f", but leaves 1633 & 15 = 1 and is
  // refused. Since written is already set by then, callers must look at the result first.
  return (accumulator & ((1u << bits) - 1)) == 0;
}

const auto kBase64Reverse = make_reverse(kBase64);

}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  hex_encode_to(bytes, out);
  return out;
}

foundation::SecretString hex_encode_secret(std::span<const std::uint8_t> bytes) {
  foundation::SecretString out;
  hex_encode_to(bytes, out);
  return out;
}

std::optional<Bytes> hex_decode(std::string_view text) {
  Bytes out(text.size() / 2);
  if (!hex_decode_to(text, out)) return std::nullopt;
  return out;
}

std::optional<foundation::SecretBuffer> hex_decode_secret(std::string_view text) {
  foundation::SecretBuffer out(text.size() / 2);
  if (!hex_decode_to(text, out)) return std::nullopt;
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  base64_encode_to(bytes, kBase64, Padding::Padded, out);
  return out;
}

bool base64_decode_into(std::string_view text, Bytes& out) {
  // An upper bound that counts padding as data, with three spare bytes so that out has storage
  // even for empty text; the exact size is set once decoding has finished.
  out.resize(text.size() / 4 * 3 + 3);
  std::size_t written = 0;
  const bool decoded = base64_decode_to(text, kBase64Reverse, out, written);
  out.resize(decoded ? written : 0);
  return decoded;
}

std::optional<std::size_t> base64_decode_into(std::string_view text, std::span<std::uint8_t> out) {
  if (out.size() < text.size() / 4 * 3) return std::nullopt;
  std::size_t written = 0;
  if (!base64_decode_to(text, kBase64Reverse, out, written)) return std::nullopt;
  return written;
}

std::optional<std::size_t> base64_decode_in_place(std::span<char> text) {
  // Input and output are the same memory. The room check always passes, as the text is at least as
  // long as its decoded bytes.
  return base64_decode_into(std::string_view(text.data(), text.size()),
                            std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  base64_encode_to(bytes, kBase64Url, Padding::Unpadded, out);
  return out;
}

foundation::SecretString base64url_encode_secret(std::span<const std::uint8_t> bytes) {
  foundation::SecretString out;
  base64_encode_to(bytes, kBase64Url, Padding::Unpadded, out);
  return out;
}

std::string uuid_v4() {
  std::array<std::uint8_t, 16> b;
  fill_random(b);
  // The high half of byte 6 becomes 4, the version digit; the top two bits of byte 8 become 10, so
  // its first digit is 8, 9, a or b. The other 122 bits stay random.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  const std::string h = hex_encode(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace quelvar
