#include "core/crypto_error.h"

namespace quelvar {

std::string CryptoError::display() const {
  const std::string expected = std::to_string(expected_);
  const std::string received = std::to_string(received_);
  switch (kind_) {
    case Kind::KeyGeneration: return "Falha na geração de chaves: " + detail_;
    case Kind::KemEncapsulation: return "Erro de encapsulamento KEM pós-quântico (FIPS 203): " + detail_;
    case Kind::KemDecapsulation: return "Erro de desencapsulamento KEM pós-quântico (FIPS 203): " + detail_;
    case Kind::PublicKeySize:
      return "Tamanho de chave pública inválido: esperado " + expected + ", recebido " + received;
    case Kind::KemCiphertextSize:
      return "Tamanho de texto cifrado KEM inválido: esperado " + expected + ", recebido " + received;
    case Kind::OpaqueAuthentication: return "Falha na autenticação aPAKE OPAQUE (RFC 9807): " + detail_;
    case Kind::CredentialRejected: return "Credencial ou envelope de autenticação rejeitado";
    case Kind::KeyDerivation: return "Erro na derivação de chave KDF (Argon2id/HKDF): " + detail_;
    case Kind::Aead: return "Falha na cifragem ou autenticação AEAD AES-256-GCM";
    case Kind::InvalidInput: return "Dados de entrada ou parâmetros inválidos: " + detail_;
    case Kind::ContextBinding: return "Context binding inválido na derivação híbrida";
    case Kind::Bip39WordCount:
      return "Contagem de palavras BIP-39 inválida: esperado " + expected + ", recebido " + received;
    case Kind::Bip39UnknownWord: return "Palavra BIP-39 desconhecida na wordlist: " + detail_;
    case Kind::Bip39Checksum: return "Checksum SHA-256 da frase BIP-39 inválido";
    case Kind::Bip39Recovery: return "Falha na recuperação de cofre via BIP-39: " + detail_;
    case Kind::Signature: return "Erro de assinatura digital (ECDSA P-256 / Ed25519): " + detail_;
    case Kind::BlockIntegrity: return "Integridade SHA-256 ou AAD do bloco cifrado de 4 MiB violada";
  }
  return {};
}

}  // namespace quelvar
