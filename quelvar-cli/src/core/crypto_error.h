#pragma once
// CryptoError: the cryptographic layer's error, with fixed texts. It never reaches the
// user on its own: callers format display() into a CliError message, usually behind a
// context prefix such as "OPAQUE login_finish: ".

#include <cstdint>
#include <string>

namespace quelvar {

class CryptoError {
 public:
  // The numbers are the variants' indices in the service's table of cryptographic
  // errors; the variants no step of quelvar raises (post-quantum key encapsulation,
  // hybrid key derivation, recovery phrases, 4 MiB blocks) are left out.
  enum class Kind : std::uint8_t {
    KeyGeneration = 0,           // detail
    OpaqueAuthentication = 5,    // detail
    CredentialRejected = 6,
    Aead = 8,
    InvalidInput = 9,            // detail
    Signature = 15,              // detail
  };

  static CryptoError with_detail(Kind kind, std::string detail) { return {kind, std::move(detail)}; }
  static CryptoError plain(Kind kind) { return {kind, {}}; }

  /// The fixed text of the variant with its detail filled in.
  std::string display() const;

 private:
  CryptoError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
};

}  // namespace quelvar
