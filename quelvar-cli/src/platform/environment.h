#pragma once
// The process's environment, read as UTF-8 text.

#include <optional>
#include <string>

#include "foundation/secret_buffer.h"

namespace quelvar::platform {

/// The value of the environment variable name, in a string that wipes itself (a value
/// may be a password or a key). nullopt when it is unset or its value is not valid
/// UTF-8: such a value counts as not set.
std::optional<foundation::SecretString> environment_variable(const std::string& name);

}  // namespace quelvar::platform
