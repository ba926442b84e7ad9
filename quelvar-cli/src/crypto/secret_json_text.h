#pragma once
// JSON text that holds secrets (a record document, a link with a key in it). The usual
// dump grows a plain std::string and leaves each outgrown copy in freed memory; these
// write into a wiping string instead and wipe the serializer's own staging buffer.

#include <nlohmann/json.hpp>

#include "crypto/secret_buffer.h"

namespace quelvar {

/// Compact when indent is negative, else pretty with that many spaces per level.
/// Invalid UTF-8 inside strings is replaced by U+FFFD, never thrown on.
SecretString dump_json_secret(const nlohmann::json& value, int indent = -1);
SecretString dump_json_secret(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace quelvar
