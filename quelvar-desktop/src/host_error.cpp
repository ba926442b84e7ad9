#include "host_error.h"

#include <cstdio>
#include <cstring>

#include "unicode_text.h"

namespace quelvar_desktop {

HostError HostError::io_errno(int error_number) {
  return io(std::string(std::strerror(error_number)) + " (os error " +
            std::to_string(error_number) + ")");
}

std::string HostError::display() const {
  switch (kind_) {
    case Kind::Io:
      return "Erro de I/O no cofre local: " + text_;
    case Kind::InvalidContainerFormat:
      return "Arquivo de cofre local corrompido ou magic header inválido";
    case Kind::Crypto:
      return "Falha criptográfica / autenticação AEAD recusada: " + text_;
    case Kind::Serialization:
      return "Erro de serialização: " + text_;
    case Kind::UntrustedExtensionOrigin:
      return "Origem de extensão não autorizada para Native Messaging: " + text_;
    case Kind::FrameTooLarge:
      return "Mensagem Native Messaging excede limite de 1 MiB";
  }
  return {};
}

std::string HostError::debug() const {
  switch (kind_) {
    case Kind::Io:
      return "Io(" + debug_quoted(text_) + ")";
    case Kind::InvalidContainerFormat:
      return "InvalidContainerFormat";
    case Kind::Crypto:
      return "Crypto(" + debug_quoted(text_) + ")";
    case Kind::Serialization:
      return "Serialization(" + debug_quoted(text_) + ")";
    case Kind::UntrustedExtensionOrigin:
      return "UntrustedExtensionOrigin(" + debug_quoted(text_) + ")";
    case Kind::FrameTooLarge:
      return "FrameTooLarge";
  }
  return {};
}

std::string debug_quoted(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const auto c = next_code_point(text, pos);
    char escape[16];
    if (!c) {
      // A stray byte is shown, not passed through, so the error line stays UTF-8.
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[start]));
      quoted += escape;
    } else if (*c == '"' || *c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(*c);
    } else if (*c == '\n') {
      quoted += "\\n";
    } else if (*c == '\r') {
      quoted += "\\r";
    } else if (*c == '\t') {
      quoted += "\\t";
    } else if (*c == 0) {
      quoted += "\\0";
    } else if (is_control(*c)) {
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(*c));
      quoted += escape;
    } else {
      quoted.append(text.substr(start, pos - start));
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace quelvar_desktop
