/*
 * Looks through the raw bytes of a text for what JSON may not hold and words the refusals. The
 * combined check reports a mark at offset 0 ahead of a NUL further on.
 */
#include "foundation/json_limits.h"

#include <cstring>

namespace quelvar::foundation {

std::optional<JsonByteFault> find_json_byte_order_mark(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) return JsonByteFault{"a byte-order mark is not JSON", 0};
  return std::nullopt;
}

std::optional<JsonByteFault> find_json_nul(std::string_view text) {
  // An empty view may carry a null data(), which must not reach memchr.
  if (text.empty()) return std::nullopt;
  const void* nul = std::memchr(text.data(), 0, text.size());
  if (!nul) return std::nullopt;
  return JsonByteFault{"NUL byte in JSON text", static_cast<std::size_t>(static_cast<const char*>(nul) - text.data())};
}

std::optional<JsonByteFault> find_json_byte_fault(std::string_view text) {
  if (auto mark = find_json_byte_order_mark(text)) return mark;
  return find_json_nul(text);
}

std::string json_depth_reason() { return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"; }

}  // namespace quelvar::foundation
