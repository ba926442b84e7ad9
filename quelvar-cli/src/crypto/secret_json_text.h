#pragma once
// JSON text that holds secrets (a record document, a link with a key in it). The usual
// dump grows a plain std::string, leaving each outgrown copy in freed memory, and
// stages escaped text in a buffer on its own stack; these write straight into a
// wiping string instead.

#include <cstdint>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/secret_buffer.h"

namespace quelvar {

/// The JSON library's value type for documents that hold secrets, built from the
/// reader's events: every block it allocates is wiped when released. A string's object
/// (where a short string lives whole) is allocated like the rest, so a four-digit PIN
/// is wiped as surely as a long note.
using SecretJsonReading = nlohmann::basic_json<std::map, std::vector, foundation::WipingString, bool, std::int64_t, std::uint64_t,
                                               double, foundation::WipingAllocator>;

/// Compact when indent is negative, else pretty with that many spaces per level; the
/// same bytes as the JSON library's dump. Invalid UTF-8 inside strings is replaced by
/// U+FFFD, never thrown on.
foundation::SecretString dump_json_secret(const nlohmann::json& value, int indent = -1);
foundation::SecretString dump_json_secret(const nlohmann::ordered_json& value, int indent = -1);
foundation::SecretString dump_json_secret(const SecretJsonReading& value, int indent = -1);

}  // namespace quelvar
