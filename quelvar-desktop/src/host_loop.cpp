#include "host_loop.h"

#include "actions.h"
#include "request.h"

namespace quelvar_desktop {

Result<void> serve_requests(HostState& state, BufferedInput& input, BufferedOutput& output) {
  for (;;) {
    auto payload = read_frame(input);
    if (!payload) return std::move(payload).error();
    if (!payload->has_value()) return {};

    auto request = decode_request(**payload);
    if (!request) return std::move(request).error();

    const NativeHostResponse response = handle_request(state, *request);
    auto encoded = encode_response(response);
    if (!encoded) return std::move(encoded).error();

    // write_frame refuses an answer above the frame limit before writing any of it.
    if (auto written = write_frame(output, *encoded); !written) return written;
  }
}

}  // namespace quelvar_desktop
