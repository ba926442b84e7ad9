#pragma once
// The root certificates quelvar trusts for TLS: Mozilla's public web roots as Debian
// ships them, concatenated as PEM into the binary at build time (see
// quelvar-cli/cmake/embed_roots.cmake). The operating system's store is never read.

#include <cstddef>
#include <string_view>

namespace quelvar {

/// Every embedded root, PEM, one after another.
std::string_view embedded_root_certificates();
/// How many roots were embedded.
std::size_t embedded_root_certificate_count();

}  // namespace quelvar
