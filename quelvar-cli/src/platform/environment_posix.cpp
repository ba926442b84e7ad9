#include "platform/environment.h"

#include <cstdlib>
#include <string_view>

#include "core/text.h"

namespace quelvar::platform {

std::optional<SecretString> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return SecretString(std::string_view(value));
}

}  // namespace quelvar::platform
