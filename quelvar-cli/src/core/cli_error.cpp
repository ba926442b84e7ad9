/*
 * Builds the text a user sees from a CliError: the category selects a prefix, display() joins it
 * to the message, and error_line() bounds, escapes and frames the result.
 */
#include "core/cli_error.h"

#include "core/text.h"
#include "foundation/os_error_text.h"

namespace quelvar {

std::string_view category_prefix(ErrorCategory category) {
  switch (category) {
    case ErrorCategory::Usage: return "Erro de uso/argumentos: ";
    case ErrorCategory::Config: return "Erro de configuração local: ";
    case ErrorCategory::SecurityValidation: return "Erro de validação de segurança: ";
    case ErrorCategory::Crypto: return "Erro criptográfico: ";
    case ErrorCategory::Network: return "Erro de rede: ";
    case ErrorCategory::Api: return "Erro retornado pela API QUELVAR: ";
    case ErrorCategory::Io: return "Erro de I/O: ";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

CliError CliError::io_errno(int error_number) { return io(foundation::os_error_text(error_number)); }

CliError CliError::io_invalid_utf8() { return io("stream did not contain valid UTF-8"); }

std::string CliError::display() const {
  std::string text(category_prefix(category_));
  text += message_;
  return text;
}

std::string error_line(const CliError& error) {
  // Clipping comes before escaping, so the limit counts display characters and the escaped line
  // may be longer. The final newline is added last and stays a real one.
  return "[quelvar-cli] " + terminal_safe(clip_outside_text(error.display(), kErrorTextLimit)) + "\n";
}

}  // namespace quelvar
