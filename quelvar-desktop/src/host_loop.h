#pragma once
// The request loop: one frame in, one answer frame out, strictly in arrival order,
// until the input ends (success) or something fatal happens (the error).

#include "frame.h"
#include "host_state.h"
#include "result.h"

namespace quelvar_desktop {

/// Serves requests until the input ends. Each answer is flushed before the next
/// request is read, so the browser never waits on a buffered answer.
Result<void> serve_requests(HostState& state, BufferedInput& input, BufferedOutput& output);

}  // namespace quelvar_desktop
