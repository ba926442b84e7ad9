#pragma once
// The descriptors quelvar received from whoever started it. The child of `run` gets
// exactly these (a build tool's job-server pipes, a descriptor a script passed on)
// and none that quelvar opened itself: the connection to the service, the runtime's
// event descriptors, files read on the way.

namespace quelvar::platform {

/// Notes the descriptors open now. Called first thing in main, before anything has
/// opened one.
void note_inherited_descriptors();

/// Marks every open descriptor close-on-exec except the noted ones, which are left
/// exactly as they are (only 0, 1 and 2 count as inherited when nothing was noted).
/// A noted number that now names another file (closed and reused) is ours.
void close_on_exec_all_but_inherited();

}  // namespace quelvar::platform
