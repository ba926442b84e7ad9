// libFuzzer target: the service's status and error answers. The first byte picks the
// HTTP status (low nibble) and whether the body was cut short by the transport (high
// bit); the rest is the body. A 2xx body is read as JSON and printed as `status` prints
// its two answers; every answer is also judged as a refusal and its error line formed.

#include <unistd.h>

#include <fcntl.h>

#include "api/api_client.h"
#include "core/output.h"
#include "fuzz_support.h"

using namespace quelvar;

namespace {

constexpr long kStatuses[16] = {200, 201, 202, 204, 299, 300, 400, 401, 403, 404, 409, 422, 429, 500, 502, 503};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // `status` prints to standard output; the targets' output goes nowhere.
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  HttpResponse response;
  response.status = kStatuses[data[0] & 0x0f];
  response.body = AnswerBuffer(fuzz::as_text(data + 1, size - 1), 0);
  if (data[0] & 0x80) response.body_error = "Operation timed out after 20000 milliseconds with 12 bytes received";

  if (response.status >= 200 && response.status <= 299) {
    auto answer = read_json_response(response);
    if (answer) {
      nlohmann::json output = nlohmann::json::object();
      output["account"] = std::move(*answer);
      output["subscription"] = nlohmann::json::object();
      (void)print_json(output);
    } else {
      fuzz::check(answer.error().category() == ErrorCategory::Network, "an unreadable answer that is not a Network error");
    }
  }
  const CliError refusal = api_error_from_response("/v1/account/me", response);
  fuzz::check(refusal.category() == ErrorCategory::Api, "a refusal that is not an Api error");
  (void)refusal.display();
  return 0;
}
