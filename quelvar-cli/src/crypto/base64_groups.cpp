#include "crypto/base64_groups.h"

#include <array>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUELVAR_BASE64_AVX2 1
#include <immintrin.h>
#endif

namespace quelvar {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Marks a symbol outside the alphabet: a bit no valid group can set (a group's bits
// end at bit 23).
constexpr std::uint32_t kInvalid = 0x01000000;

// One table per place in the group, holding the symbol's six bits already shifted to
// where they go in the 24-bit group, so a group is four loads and three ORs.
struct PlacedSymbols {
  std::array<std::array<std::uint32_t, 256>, 4> place{};
};

constexpr PlacedSymbols make_placed_symbols() {
  PlacedSymbols tables;
  for (auto& table : tables.place)
    for (auto& entry : table) entry = kInvalid;
  for (std::uint32_t value = 0; value < 64; ++value) {
    const auto symbol = static_cast<unsigned char>(kAlphabet[value]);
    for (int place = 0; place < 4; ++place) tables.place[place][symbol] = value << (18 - 6 * place);
  }
  return tables;
}

constexpr PlacedSymbols kPlaced = make_placed_symbols();

bool decode_by_table(const unsigned char* in, std::size_t groups, std::uint8_t* out) {
  std::uint32_t invalid = 0;
  for (std::size_t g = 0; g < groups; ++g, in += 4, out += 3) {
    const std::uint32_t group = kPlaced.place[0][in[0]] | kPlaced.place[1][in[1]] | kPlaced.place[2][in[2]] |
                                kPlaced.place[3][in[3]];
    invalid |= group;
    out[0] = static_cast<std::uint8_t>(group >> 16);
    out[1] = static_cast<std::uint8_t>(group >> 8);
    out[2] = static_cast<std::uint8_t>(group);
  }
  return (invalid & kInvalid) == 0;
}

#ifdef QUELVAR_BASE64_AVX2

// 32 symbols to 24 bytes per step. Validity: each symbol's low and high nibble pick a
// class mask from two small tables, and a symbol is in the alphabet exactly when the
// two masks share no bit. The value is the symbol plus an offset chosen by its high
// nibble ('/' apart, which shares its nibble with '+'). The bits are then packed with
// two multiply-adds and a byte shuffle.
__attribute__((target("avx2"))) std::size_t decode_avx2_steps(const unsigned char* in, std::size_t steps,
                                                              std::uint8_t* out, bool& valid) {
  const __m256i low_classes = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1a,
                                               0x1b, 0x1b, 0x1b, 0x1a, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                               0x11, 0x11, 0x13, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a);
  const __m256i high_classes = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                                0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                                0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                           -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i pack_pairs = _mm256_set1_epi32(0x01400140);
  const __m256i pack_quads = _mm256_set1_epi32(0x00011000);
  const __m256i byte_order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                              10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lane_order = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  std::size_t step = 0;
  for (; step < steps; ++step, in += 32, out += 24) {
    const __m256i symbols = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(symbols, 4), nibble);
    const __m256i low = _mm256_and_si256(symbols, nibble);
    const __m256i classes =
        _mm256_and_si256(_mm256_shuffle_epi8(low_classes, low), _mm256_shuffle_epi8(high_classes, high));
    if (!_mm256_testz_si256(classes, classes)) {
      valid = false;
      return step;
    }
    const __m256i offset = _mm256_shuffle_epi8(offsets, _mm256_add_epi8(_mm256_cmpeq_epi8(symbols, slash), high));
    const __m256i values = _mm256_add_epi8(symbols, offset);
    const __m256i pairs = _mm256_maddubs_epi16(values, pack_pairs);
    const __m256i quads = _mm256_madd_epi16(pairs, pack_quads);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(quads, byte_order), lane_order);
    // Exactly 24 bytes: the buffer may end right after them.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
  }
  valid = true;
  return step;
}

// The feature check reports AVX2 only where the system also saves its registers.
bool processor_has_avx2() {
  __builtin_cpu_init();  // this may run among other static initialisers
  return __builtin_cpu_supports("avx2");
}

const bool kHasAvx2 = processor_has_avx2();

#endif

}  // namespace

bool decode_base64_groups_by_table(std::string_view symbols, std::uint8_t* out) {
  return decode_by_table(reinterpret_cast<const unsigned char*>(symbols.data()), symbols.size() / 4, out);
}

bool decode_base64_groups(std::string_view symbols, std::uint8_t* out) {
  const auto* in = reinterpret_cast<const unsigned char*>(symbols.data());
  std::size_t groups = symbols.size() / 4;
#ifdef QUELVAR_BASE64_AVX2
  if (kHasAvx2 && groups >= 8) {
    bool valid = true;
    const std::size_t steps = decode_avx2_steps(in, groups / 8, out, valid);
    if (!valid) return false;
    in += steps * 32;
    out += steps * 24;
    groups -= steps * 8;
  }
#endif
  return decode_by_table(in, groups, out);
}

}  // namespace quelvar
