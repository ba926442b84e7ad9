#pragma once
// Result<T>: a value or a HostError. Failures travel back to the loop as values;
// only main prints one.

#include "foundation/result.h"

#include "host_error.h"

namespace quelvar_desktop {

template <class T>
using Result = quelvar::foundation::Result<T, HostError>;

}  // namespace quelvar_desktop
