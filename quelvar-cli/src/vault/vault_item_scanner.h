#pragma once
// A quick reader for the usual shape of the items answer: well-formed JSON, items as
// objects or nine-element arrays, strings without \u escapes. It validates the whole
// body as strictly as the general reader, but it gives up (nullopt) at the first
// thing it does not handle, including every error: the general reader then reads the
// body again and explains the problem. It never accepts a body the general reader
// would refuse, and for every body it accepts it yields the same items.

#include <optional>
#include <string_view>
#include <vector>

#include "vault/vault_item.h"

namespace quelvar {

std::optional<std::vector<VaultItemDto>> scan_plain_vault_items(std::string_view body);

}  // namespace quelvar
