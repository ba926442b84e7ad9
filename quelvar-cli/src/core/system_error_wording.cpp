/*
 * Maps a platform error to a CliError by its kind; whatever the switch does not return for becomes
 * an Io error with the platform's text unchanged.
 */
#include "core/system_error_wording.h"

#include <string>

namespace quelvar {

CliError cli_error_of(const platform::SystemError& error) {
  switch (error.kind) {
    case platform::SystemError::Kind::InvalidUtf8: return CliError::io_invalid_utf8();
    case platform::SystemError::Kind::RefusedArgument:
      return CliError::security("Argumento '" + error.text + "' recusado: o cmd.exe o leria como comando");
    case platform::SystemError::Kind::System: break;
  }
  return CliError::io(error.text);
}

}  // namespace quelvar
