// quelvar-desktop: the native-messaging host a browser starts for the extension.
// Standard output carries answer frames only; standard error gets at most the one
// line of a fatal end.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions.h"
#include "frame.h"
#include "host_loop.h"
#include "platform/process_edges.h"
#include "request.h"

int main(int argc, char** argv) {
  using namespace quelvar_desktop;

  platform::prepare_standard_streams();

  const std::vector<std::string> arg_texts = platform::command_line_arguments(argc, argv);
  const std::vector<std::string_view> args(arg_texts.begin(), arg_texts.end());
  const std::optional<std::string> allow_list = platform::environment_variable("QUELVAR_NATIVE_ALLOWED_ORIGINS");
  HostState state = make_host_state(args, allow_list ? allow_list->c_str() : nullptr);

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
