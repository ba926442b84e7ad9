// libFuzzer target for the one JSON reader of both programs (foundation/json_reader.h).
// The input is read twice, numbers checked only and numbers converted, and judged
// against the JSON library's own acceptance:
//   - whatever the reader takes, the library takes too;
//   - whatever the library takes, the reader takes, unless it starts with a
//     byte-order mark (which the library skips), holds a NUL (where the library stops
//     reading) or nests deeper than the bound;
//   - every string and member name handed over is UTF-8, and a fault lies within the
//     text.
// Links only the foundation; the library is the judge, never a reader of the program.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/json_reader.h"
#include "foundation/utf8.h"

namespace {

using namespace quelvar::foundation;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

class CheckingSink final : public JsonValueSink {
 public:
  bool scalar(const JsonScalar& value) override {
    if (value.type == JsonType::String) check(is_valid_utf8(value.text), "a string handed over is not UTF-8");
    return true;
  }
  bool start_object() override { return true; }
  bool key(std::string_view name) override {
    check(is_valid_utf8(name), "a member name handed over is not UTF-8");
    return true;
  }
  bool end_object() override { return true; }
  bool start_array() override { return true; }
  bool end_array() override { return true; }
};

std::optional<JsonReadFault> read(std::string_view text, JsonNumbers numbers) {
  CheckingSink sink;
  JsonDecoder decoder(sink);
  auto fault = read_json(text, decoder, numbers);
  if (fault) {
    check(fault->not_json, "the reader blamed a decoder that never refuses");
    check(fault->offset <= text.size(), "a fault past the end of the text");
  }
  return fault;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto checked = read(text, JsonNumbers::Checked);
  const auto converted = read(text, JsonNumbers::Converted);
  check(!checked || converted, "converting numbers made a text JSON");
  check(!converted || checked || converted->description == "number out of range",
        "converting numbers refused a text for another reason");

  const bool library = nlohmann::json::accept(text);
  check(converted || library, "the reader took a text the library refuses");
  if (library && checked) {
    check(text.starts_with(kUtf8ByteOrderMark) || text.find('\0') != std::string_view::npos ||
              checked->description == json_depth_reason(),
          "the library took a text the reader refuses");
  }
  return 0;
}
