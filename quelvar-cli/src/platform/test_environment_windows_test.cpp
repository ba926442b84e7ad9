// The Windows half of test_environment.h (no tests of its own).
#include "platform/test_environment.h"

#include <windows.h>

#include "foundation/utf8.h"

namespace quelvar::platform {

void set_test_variable(const std::string& name, const std::string& value) {
  const std::wstring wide = foundation::is_valid_utf8(value) ? foundation::utf8_to_wide(value) : std::wstring(1, L'\xD800');
  SetEnvironmentVariableW(foundation::utf8_to_wide(name).c_str(), wide.c_str());
}
void unset_test_variable(const std::string& name) { SetEnvironmentVariableW(foundation::utf8_to_wide(name).c_str(), nullptr); }

}  // namespace quelvar::platform
