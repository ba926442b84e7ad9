/*
 * Turns a HostError into text in two forms and supplies the constructor that starts from a system
 * error number. The display form joins a fixed Portuguese sentence and the raw payload, while the
 * debug form names the variant and passes its payload through debug_quoted. Variants without
 * payload print fixed text in both forms and never read text_.
 */
#include "host_error.h"

#include "foundation/os_error_text.h"
#include "unicode_text.h"

namespace quelvar_desktop {

HostError HostError::io_errno(int error_number) {
  return io(quelvar::foundation::os_error_text(error_number));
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
  // Reached only if kind_ holds a value outside the enumerators. The switch has no default, so a
  // compiler can warn when a new Kind lacks its case here.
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
  // Outside text in the one form both programs show it in: what is not UTF-8 becomes
  // U+FFFD and every control character its \u escape, so the fatal line stays one
  // line of text.
  const std::string valid = quelvar::foundation::utf8_lossy(text);
  std::string quoted = "\"";
  for (std::string_view rest = valid; !rest.empty();) {
    // The dereference needs valid UTF-8: decoding runs over the repaired copy, not over the raw
    // argument.
    const auto character = *decode_utf8(rest);
    const std::uint32_t c = character.code_point;
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (is_control_character(c)) {
      quelvar::foundation::append_control_escape(quoted, c);
    } else {
      // The original bytes are copied whole, so ✓ stays three bytes and is not escaped.
      quoted.append(rest.substr(0, character.length));
    }
    rest.remove_prefix(character.length);
  }
  quoted += '"';
  return quoted;
}

}  // namespace quelvar_desktop
