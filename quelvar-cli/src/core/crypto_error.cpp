/*
 * Chooses the fixed text for an error kind. The rejected-credential and AEAD texts leave the
 * detail out, so they never tell which check failed.
 */
#include "core/crypto_error.h"

namespace quelvar {

std::string CryptoError::display() const {
  switch (kind_) {
    case Kind::KeyGeneration: return "Falha na geração de chaves: " + detail_;
    case Kind::OpaqueAuthentication: return "Falha na autenticação aPAKE OPAQUE (RFC 9807): " + detail_;
    case Kind::CredentialRejected: return "Credencial ou envelope de autenticação rejeitado";
    case Kind::Aead: return "Falha na cifragem ou autenticação AEAD AES-256-GCM";
    case Kind::InvalidInput: return "Dados de entrada ou parâmetros inválidos: " + detail_;
    case Kind::Signature: return "Erro de assinatura digital (ECDSA P-256 / Ed25519): " + detail_;
  }
  // Only a value outside the enumerators gets here.
  return {};
}

}  // namespace quelvar
