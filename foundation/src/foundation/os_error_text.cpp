#include "foundation/os_error_text.h"

#include <system_error>

namespace quelvar::foundation {

std::string os_error_text(int error_number) {
  // The generic category's message is the C library's text for the number, obtained
  // without strerror's shared buffer, so any thread may ask.
  return std::generic_category().message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(std::string_view system_text, unsigned long error_number) {
  return std::string(system_text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace quelvar::foundation
