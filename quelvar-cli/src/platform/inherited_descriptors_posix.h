#pragma once
// How the child of `run` is left with only the inherited descriptors on POSIX systems:
// every other one is closed in the child itself, between fork and exec. Marking them
// close-on-exec in the parent beforehand would miss one that another thread opened
// without O_CLOEXEC in the meantime. Used only by the child launch.

#include <vector>

#include "platform/inherited_descriptors.h"

namespace quelvar::platform {

/// Taken before the fork, since the forked child may not allocate.
struct DescriptorsForChild {
  /// The noted descriptors still open on the file they named, ascending (only 0, 1
  /// and 2 count as inherited when nothing was noted). A noted number that now names
  /// another file (closed and reused) is ours.
  std::vector<int> kept;
  /// Every other descriptor open now: closed one by one where the kernel cannot close
  /// a range.
  std::vector<int> others;
};

DescriptorsForChild descriptors_for_child();

/// In the forked child, async-signal-safe: closes every descriptor except the kept
/// ones and also_kept.
void close_all_but(const DescriptorsForChild& descriptors, int also_kept);

}  // namespace quelvar::platform
