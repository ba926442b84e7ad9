#pragma once
// The inner loop of base64 decoding: whole groups of four symbols of the standard
// alphabet, three bytes each. The codec handles padding, the last group and the
// canonical-form rules around it; this only turns symbols into bytes, as fast as the
// processor allows. Where it has AVX2 (checked once, at run time) 32 symbols are
// decoded at a time; elsewhere a table gives each symbol's bits already in place.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quelvar {

/// Decodes symbols (a multiple of four long, no padding) to symbols.size() / 4 * 3
/// bytes at out. False when a symbol is outside the alphabet; out may then hold part
/// of the bytes.
[[nodiscard]] bool decode_base64_groups(std::string_view symbols, std::uint8_t* out);

/// The same with the table alone, whatever the processor: for tests that hold the two
/// ways to the same answers.
[[nodiscard]] bool decode_base64_groups_by_table(std::string_view symbols, std::uint8_t* out);

}  // namespace quelvar
