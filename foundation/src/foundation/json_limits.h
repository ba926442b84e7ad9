#pragma once
// Bounds every JSON reader of both programs applies to outside documents.

#include <cstddef>
#include <string_view>

namespace quelvar::foundation {

/// Deepest nesting of arrays and objects accepted in a document from outside; deeper
/// is refused like a document that is not JSON.
inline constexpr std::size_t kMaxJsonDepth = 128;

/// The UTF-8 byte-order mark. It is not JSON: a document that starts with it is
/// refused, never read past, so that two readers of the same bytes cannot disagree.
/// Likewise every byte counts: a NUL is never the end of a document.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace quelvar::foundation
