// libFuzzer target for quelvar-desktop. The input is what a browser could write to the
// host's standard input, behind one leading byte that picks the start-up state and how
// the input is cut into reads. It goes through frame reading, request decoding,
// handle_request and answer encoding exactly as in the process; every answer written
// must then be a well-formed frame holding a JSON object that starts with "ok".

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frame.h"
#include "host_loop.h"
#include "host_state.h"

namespace {

using namespace quelvar_desktop;

// Hands out the input in reads of at most `step` bytes, like a pipe would.
class FuzzReader final : public ByteReader {
 public:
  FuzzReader(const std::uint8_t* data, std::size_t size, std::size_t step)
      : data_(data), size_(size), step_(step) {}
  Result<std::size_t> read_some(std::uint8_t* out, std::size_t n) override {
    n = std::min({n, size_ - pos_, step_});
    std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t step_;
  std::size_t pos_ = 0;
};

class CollectingWriter final : public ByteWriter {
 public:
  Result<void> write_all(const std::uint8_t* data, std::size_t size) override {
    bytes.append(reinterpret_cast<const char*>(data), size);
    return {};
  }
  Result<void> flush() override { return {}; }
  std::string bytes;
};

void check_answers(std::string_view bytes) {
  while (!bytes.empty()) {
    if (bytes.size() < 4) std::abort();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t length = p[0] | p[1] << 8 | p[2] << 16 | std::size_t{p[3]} << 24;
    if (length == 0 || length > kMaxFrameLength || bytes.size() - 4 < length) std::abort();
    const std::string_view payload = bytes.substr(4, length);
    if (!payload.starts_with(R"({"ok":)") || !nlohmann::json::accept(payload)) std::abort();
    bytes.remove_prefix(4 + length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  HostState state;
  if (mode & 1) state.launch_origin = "chrome-extension://abcdefghijklmnopabcdefghijklmnop/";
  if (mode & 2) state.allowed_origins = {"chrome-extension://abcdefghijklmnopabcdefghijklmnop", "moz-extension://x/"};
  if (mode & 4) {
    state.vault = std::make_unique<DesktopVault>();
    state.vault->items = {"one", "two"};
  }
  const std::size_t step = (mode >> 3) == 0 ? kStreamBufferSize : (mode >> 3);

  FuzzReader reader(data + 1, size - 1, step);
  CollectingWriter writer;
  {
    BufferedInput input(reader);
    BufferedOutput output(writer);
    (void)serve_requests(state, input, output);
  }
  check_answers(writer.bytes);
  return 0;
}
