#pragma once
// For tests: sets and removes variables of this process's environment, where
// environment_variable reads them.

#include <string>

namespace quelvar::platform {

void set_test_variable(const std::string& name, const std::string& value);
void unset_test_variable(const std::string& name);

}  // namespace quelvar::platform
