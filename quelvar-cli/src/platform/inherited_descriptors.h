#pragma once
// The descriptors quelvar received from whoever started it. The child of `run` gets
// exactly these (a build tool's job-server pipes, a descriptor a script passed on)
// and none that quelvar opened itself: the connection to the service, the runtime's
// event descriptors, files read on the way.

namespace quelvar::platform {

/// Notes the descriptors open now. Called first thing in main, before anything has
/// opened one.
void note_inherited_descriptors();

}  // namespace quelvar::platform
