/*
 * Sends results to standard output and turns a platform failure into a CliError. A JSON value is
 * first dumped to text, which goes out unchanged to a pipe or file and in escaped pieces to a
 * terminal.
 */
#include "core/output.h"

#include "core/system_error_wording.h"
#include "foundation/utf8.h"
#include "core/text.h"
#include "platform/console.h"
#include "platform/path_text.h"
#include "platform/standard_streams.h"

namespace quelvar {

Result<void> write_stdout(std::string_view text) { return with_cli_error(platform::write_standard_output(text)); }

Result<void> write_json_stdout(std::string_view json) {
  if (!platform::standard_output_is_terminal()) return write_stdout(json);
  // Piece by piece: no second copy of a text that may hold a secret.
  Result<void> written;
  // The walk cannot be stopped from here, so after a failed write the remaining pieces are skipped
  // and the first error is returned.
  for_each_terminal_json_piece(json, [&written](std::string_view piece) {
    if (written) written = write_stdout(piece);
  });
  return written;
}

Result<void> print_json(const nlohmann::json& value) {
  // The replace handler puts U+FFFD for invalid UTF-8 in a string, where the default one would
  // throw.
  return write_json_stdout(value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}
Result<void> print_json(const nlohmann::ordered_json& value) {
  return write_json_stdout(value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

std::string path_display(const std::filesystem::path& path) { return foundation::utf8_lossy(platform::path_text(path)); }

}  // namespace quelvar
