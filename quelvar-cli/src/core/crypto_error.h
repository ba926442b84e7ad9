#pragma once
// CryptoError: the cryptographic layer's error, with fixed texts. It never reaches the
// user on its own: callers format display() into a CliError message, usually behind a
// context prefix such as "OPAQUE login_finish: ".

#include <cstdint>
#include <string>

namespace quelvar {

class CryptoError {
 public:
  enum class Kind : std::uint8_t {
    KeyGeneration = 0,           // detail
    OpaqueAuthentication = 5,    // detail
    CredentialRejected = 6,
    Aead = 8,
    InvalidInput = 9,            // detail
    Signature = 15,              // detail

    // No step of quelvar raises these (post-quantum key encapsulation, hybrid key
    // derivation, recovery phrases, 4 MiB blocks). They keep their numbers and texts
    // so that an index means the same wherever it is shown.
    KemEncapsulation = 1,        // detail
    KemDecapsulation = 2,        // detail
    PublicKeySize = 3,           // expected, received
    KemCiphertextSize = 4,       // expected, received
    KeyDerivation = 7,           // detail
    ContextBinding = 10,
    Bip39WordCount = 11,         // expected, received
    Bip39UnknownWord = 12,       // word
    Bip39Checksum = 13,
    Bip39Recovery = 14,          // detail
    BlockIntegrity = 16,
  };

  static CryptoError with_detail(Kind kind, std::string detail) { return {kind, std::move(detail), 0, 0}; }
  static CryptoError with_sizes(Kind kind, std::uint64_t expected, std::uint64_t received) {
    return {kind, {}, expected, received};
  }
  static CryptoError plain(Kind kind) { return {kind, {}, 0, 0}; }

  Kind kind() const { return kind_; }
  int index() const { return static_cast<int>(kind_); }
  /// The fixed text of the variant with its values filled in.
  std::string display() const;

 private:
  CryptoError(Kind kind, std::string detail, std::uint64_t expected, std::uint64_t received)
      : kind_(kind), detail_(std::move(detail)), expected_(expected), received_(received) {}

  Kind kind_;
  std::string detail_;
  std::uint64_t expected_;
  std::uint64_t received_;
};

}  // namespace quelvar
