#pragma once
// Bounds every JSON reader of both programs applies to outside documents.

#include <cstddef>

namespace quelvar::foundation {

/// Deepest nesting of arrays and objects accepted in a document from outside; deeper
/// is refused like a document that is not JSON.
inline constexpr std::size_t kMaxJsonDepth = 128;

}  // namespace quelvar::foundation
