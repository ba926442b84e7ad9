#include "platform/inherited_descriptors.h"

namespace quelvar::platform {

// On Windows the child of `run` is given its handles by name: the three standard ones
// and nothing else (child_launch_windows.cpp), whatever is inheritable here, so there
// is nothing to note.

void note_inherited_descriptors() {}

}  // namespace quelvar::platform
