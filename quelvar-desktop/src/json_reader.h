#pragma once
// The host's JSON reader: one JSON text (RFC 8259) read from a frame's exact bytes
// and handed on as events. The request needs three things a general-purpose reader
// does not give:
//   - every byte counts: a NUL is a byte like any other, never the end of the text;
//   - a byte-order mark is not JSON;
//   - numbers are checked against the grammar but never converted, so a member the
//     request ignores may hold any number at all (1e999 included).
// Nesting is bounded by kMaxJsonDepth and kept on an explicit stack; nothing recurses.
// The reader's own failures end in " at line L column C" (1-based, columns count
// bytes), naming the byte where reading stopped.

#include "foundation/json_limits.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "result.h"

namespace quelvar_desktop {

/// The deepest nesting of arrays and objects a request may have.
inline constexpr std::size_t kMaxJsonDepth = quelvar::foundation::kMaxJsonDepth;

/// What the reader reports, in document order. Each event returns false to stop
/// reading; the read then fails with stop_reason().
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual bool null() = 0;
  virtual bool boolean(bool value) = 0;
  /// A number, valid by the grammar; its value is not read.
  virtual bool number() = 0;
  /// A string value, unescaped, as UTF-8.
  virtual bool string(std::string& text) = 0;
  virtual bool start_object() = 0;
  /// A member name, unescaped, as UTF-8.
  virtual bool key(std::string& name) = 0;
  virtual bool end_object() = 0;
  virtual bool start_array() = 0;
  virtual bool end_array() = 0;
  virtual std::string stop_reason() const = 0;
};

/// Reads `text` as exactly one JSON value with optional white space (space, tab, line
/// feed, carriage return) around it. Failures are Serialization with the reader's
/// description or the handler's stop reason.
Result<void> read_json(std::span<const std::uint8_t> text, JsonEvents& events);

}  // namespace quelvar_desktop
