#pragma once
// Bounds and byte rules every JSON reader of both programs applies to outside
// documents, with the words that refuse them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar::foundation {

/// Deepest nesting of arrays and objects accepted in a document from outside; deeper
/// is refused like a document that is not JSON.
inline constexpr std::size_t kMaxJsonDepth = 128;

/// The UTF-8 byte-order mark. It is not JSON: a document that starts with it is
/// refused, never read past, so that two readers of the same bytes cannot disagree.
/// Likewise every byte counts: a NUL is never the end of a document.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

/// A byte a document from outside may not hold: why, and where it stands.
struct JsonByteFault {
  std::string_view reason;
  std::size_t offset = 0;
};

/// The byte rules: no byte-order mark at the start, no NUL anywhere.
std::optional<JsonByteFault> find_json_byte_fault(std::string_view text);

/// The byte-order mark rule alone, for a reader whose own pass over the bytes finds
/// a NUL (find_json_nul then words it).
std::optional<JsonByteFault> find_json_byte_order_mark(std::string_view text);
std::optional<JsonByteFault> find_json_nul(std::string_view text);

/// Why a document nested deeper than kMaxJsonDepth is refused.
std::string json_depth_reason();

}  // namespace quelvar::foundation
