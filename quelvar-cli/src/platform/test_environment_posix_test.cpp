// The POSIX half of test_environment.h (no tests of its own).
#include "platform/test_environment.h"

#include <cstdlib>

namespace quelvar::platform {

void set_test_variable(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
void unset_test_variable(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace quelvar::platform
