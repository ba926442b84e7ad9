// quelvar: parse the command line, run one command on the runtime, print an error as
// one line on standard error and turn the outcome into the exit status.

#include <cerrno>
#include <string>
#include <vector>

#include "core/cli_error.h"
#include "platform/console.h"
#include "platform/inherited_descriptors.h"
#include "platform/program_arguments.h"
#include "platform/standard_streams.h"
#include "shell/command_line.h"
#include "shell/dispatch.h"
#include "shell/runtime.h"

namespace {

void write_error_line(const quelvar::CliError& error) {
  // Messages quote text from outside (a service's detail, an item id, curl's text):
  // escaped here, the line can neither drive the terminal nor end early.
  const std::string line = quelvar::error_line(error);
  // One write, so concurrent writers on the same terminal cannot split the line.
  quelvar::platform::write_standard_error_at_once(line);
}

int clamp_status(int status) { return status < 0 ? 0 : status > 255 ? 255 : status; }

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a descriptor: a closed standard stream is filled first, so
  // that no file or socket can take its number; then the descriptors given to us are
  // noted, as these alone pass to a child of `run`.
  if (!quelvar::platform::guard_standard_streams()) {
    write_error_line(quelvar::CliError::io_errno(EBADF));
    return 1;
  }
  quelvar::platform::note_inherited_descriptors();
  const std::vector<std::string> arguments = quelvar::platform::program_arguments(argc, argv);

  auto status = quelvar::run_on_runtime(
      [&arguments]() -> asio::awaitable<int> {
        auto command = quelvar::parse_command_line(arguments);
        if (!command) {
          write_error_line(command.error());
          co_return 2;
        }
        auto outcome = co_await quelvar::run_command(*command);
        if (!outcome) {
          write_error_line(outcome.error());
          co_return 1;
        }
        co_return clamp_status(*outcome);
      });
  if (!status) {
    write_error_line(status.error());
    return 1;
  }
  return *status;
}
