#pragma once
// VaultItemDto: one encrypted vault item as the service lists it, and the reader of the
// items answer. The answer is a JSON array whose elements are objects with the nine
// members below (unknown members ignored, a repeated member refused) or arrays of
// exactly nine values in the same order. Byte strings are base64 text, decoded later.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quelvar {

struct VaultItemDto {
  std::string id;
  std::string record_type;
  std::string encrypted_blob;
  std::string nonce;
  std::string auth_tag;
  std::string wrapped_record_key;
  std::string key_nonce;
  std::string key_auth_tag;
  std::int64_t version = 0;
};

/// Reads the whole items answer. A body that is not one JSON document is a Network
/// error carrying the parser's text (callers substitute the transport's own wording);
/// a document of the wrong shape is an Api error such as "missing field `nonce`",
/// "duplicate field `id`" or "invalid type: floating point `3.0`, expected i64".
/// Syntax is judged over the whole body before shape.
Result<std::vector<VaultItemDto>> decode_vault_items(std::string_view body);

/// The same through the general JSON reader alone, which explains every error;
/// decode_vault_items tries a quicker reader first for the usual answer.
Result<std::vector<VaultItemDto>> decode_vault_items_with_json_reader(std::string_view body);

}  // namespace quelvar
