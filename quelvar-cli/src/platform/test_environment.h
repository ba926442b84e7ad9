#pragma once
// For tests: sets and removes variables of this process's environment, where
// environment_variable reads them.

#include <string>

namespace quelvar::platform {

/// A value that is not valid UTF-8 is set as text that is not valid Unicode where the
/// system keeps its environment: those very bytes on POSIX, a lone surrogate on Windows.
void set_test_variable(const std::string& name, const std::string& value);
void unset_test_variable(const std::string& name);

}  // namespace quelvar::platform
