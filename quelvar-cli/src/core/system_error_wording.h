#pragma once
// How a failure of the platform layer reads as quelvar's own error: the system's
// errors are Io errors in the system's own words; the layer's refusals have their
// fixed messages.

#include <type_traits>
#include <utility>

#include "core/result.h"
#include "platform/system_error.h"

namespace quelvar {

CliError cli_error_of(const platform::SystemError& error);

/// outcome's value, or its SystemError as a CliError.
template <class T>
Result<T> with_cli_error(platform::SystemResult<T> outcome) {
  if (!outcome) return cli_error_of(outcome.error());
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(outcome).value();
  }
}

}  // namespace quelvar
