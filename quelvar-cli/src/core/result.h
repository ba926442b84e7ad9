#pragma once
// Result<T>: a value or a CliError.

#include "foundation/result.h"

#include "core/cli_error.h"

namespace quelvar {

template <class T>
using Result = foundation::Result<T, CliError>;

}  // namespace quelvar
