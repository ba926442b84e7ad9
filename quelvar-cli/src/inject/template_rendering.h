#pragma once
// Templates for `inject`: every {{ qv://<record>/<field> }} (white space allowed inside
// the braces) is replaced by the value the reference names; everything else, other
// braces included, is copied byte for byte. The rendered text holds secrets, so it is
// made in wiping memory, and only once every reference has resolved.

#include <span>
#include <string_view>

#include "core/result.h"
#include "foundation/secret_buffer.h"
#include "vault/vault_record.h"

namespace quelvar {

/// The most a template may hold.
inline constexpr std::size_t kTemplateSizeLimit = 16 * 1024 * 1024;

/// The template with every reference replaced. A malformed reference (or a "{{ qv://"
/// never closed by "}}") fails naming its line; one that does not resolve fails with
/// `get`'s message.
Result<foundation::SecretString> render_template(std::string_view text, std::span<const VaultRecord> records);

}  // namespace quelvar
