/*
 * Looks the variable up with getenv, whose null result for an unset name is tested before the
 * UTF-8 check reads it.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <string_view>

#include "foundation/utf8.h"

namespace quelvar::platform {

std::optional<foundation::SecretString> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !foundation::is_valid_utf8(value)) return std::nullopt;
  return foundation::SecretString(std::string_view(value));
}

}  // namespace quelvar::platform
