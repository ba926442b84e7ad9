#pragma once

namespace quelvar {

/// Starts OpenSSL, once per process, without its configuration file: called before the
/// first use of OpenSSL, by this folder and before curl starts (curl would otherwise
/// ask OpenSSL to load it). Thread-safe and cheap after the first call.
void ensure_openssl_started_without_configuration();

}  // namespace quelvar
