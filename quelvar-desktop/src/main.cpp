// quelvar-desktop: the native-messaging host a browser starts for the extension.
// Standard output carries answer frames only; standard error gets at most the one
// line of a fatal end.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "actions.h"
#include "frame.h"
#include "host_loop.h"
#include "request.h"

int main(int argc, char** argv) {
  using namespace quelvar_desktop;

  // A browser that closes our output must surface as a write error (and the error
  // line), not as a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  HostState state = make_host_state(args, std::getenv("QUELVAR_NATIVE_ALLOWED_ORIGINS"));

  FdReader standard_input(0);
  FdWriter standard_output(1);
  BufferedInput input(standard_input);
  BufferedOutput output(standard_output);

  Result<void> outcome = serve_requests(state, input, output);

  // Answers are flushed as they are written, so this only matters after a failure
  // in the middle of one; its own failure changes nothing about the outcome.
  (void)output.flush();
  empty_vault_slot(state);

  if (!outcome) {
    std::fprintf(stderr, "Error: %s\n", outcome.error().debug().c_str());
    return 1;
  }
  return 0;
}
