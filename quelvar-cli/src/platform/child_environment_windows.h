#pragma once
// The environment block of the child of `run` on Windows: quelvar's own environment in
// full plus the injected variables, an injected name replacing an inherited one that
// differs only in case (an injected WINDIR replaces the inherited windir). Windows
// wants the block sorted by name without regard to case, as the upper-cased UTF-16
// compares, each "name=value" ended by a NUL and the whole by one more.

#include <span>
#include <string_view>
#include <vector>

#include "platform/system_error.h"
#include "foundation/wiping_allocator.h"
#include "platform/child_process.h"

namespace quelvar::platform {

/// A block for CREATE_UNICODE_ENVIRONMENT. It holds the injected values, so its
/// storage is wiped when released.
using ChildEnvironmentBlock = std::vector<wchar_t, foundation::WipingAllocator<wchar_t>>;

/// The block made from inherited (a block as GetEnvironmentStringsW gives it: entries
/// ended by NUL, the whole by an empty entry) and injected. An injected name or value
/// that is not well-formed UTF-8 is an error.
SystemResult<ChildEnvironmentBlock> child_environment_block(const wchar_t* inherited,
                                                      std::span<const ChildVariable> injected);

}  // namespace quelvar::platform
