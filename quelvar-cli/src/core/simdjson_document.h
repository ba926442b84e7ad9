#pragma once
// The one decoder (foundation/json_decoder.h) fed by simdjson's on-demand parser: the
// reader of the documents where speed counts, the vault items answer and the record
// documents. The parser indexes the text where it lies and the feed walks it once,
// every value to its end (those the decoder skips too), so that the whole text is
// judged as JSON. The rules are those of core/json_document.h: no byte-order mark,
// no NUL byte, white space only around the one value, nesting up to kMaxJsonDepth.
//
// A string without an escape is handed to the decoder where it lies in the text; one
// with an escape is decoded first, into a buffer of the caller's or into the parser's
// own. Numbers are handed over as the parser converts them; a floating-point number
// with its text.

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json_decoder.h"
#include "foundation/json_limits.h"

namespace quelvar {

class SimdjsonFeed {
 public:
  enum class Outcome : std::uint8_t {
    Read,     // one JSON document, and the decoder took it
    NotJson,  // not_json_reason() says why
    Refused,  // JSON, but the decoder refused it (its error() says why)
  };

  /// Escaped strings and keys are decoded into `unescaped` when given (it must have
  /// room for the text plus simdjson::SIMDJSON_PADDING; the caller wipes it), else
  /// into the parser's own buffer.
  SimdjsonFeed(simdjson::ondemand::parser& parser, foundation::JsonDecoder& decoder,
               std::uint8_t* unescaped = nullptr)
      : parser_(parser), decoder_(decoder), unescaped_(unescaped) {}

  /// Reads `text`, after which `readable` bytes in all can be read (at least
  /// simdjson::SIMDJSON_PADDING past its end); the parser must be allocated for it.
  Outcome read(std::string_view text, std::size_t readable);
  /// Reads `text`, one element of an outermost array that the caller opened with the
  /// decoder's start_array and will close itself: an object or array one level down.
  Outcome read_element(std::string_view text, std::size_t readable);

  /// Why the text is not JSON: a byte rule, the depth rule, or the parser's words.
  std::string not_json_reason() const;
  /// Some string was decoded into the parser's own buffer (whose texts live only as
  /// long as it).
  bool used_parser_buffer() const { return used_parser_buffer_; }
  /// How many bytes of the caller's buffer hold decoded strings.
  std::size_t unescaped_size() const { return static_cast<std::size_t>(unescaped_end_ - unescaped_); }

 private:
  using error_code = simdjson::error_code;
  Outcome walk(std::string_view text, std::size_t readable, std::size_t depth);
  error_code root(simdjson::ondemand::document& document, std::size_t depth);
  error_code root_scalar(simdjson::ondemand::document& document, simdjson::ondemand::json_type type);
  error_code value(simdjson::ondemand::value value, std::size_t depth);
  error_code members(simdjson::ondemand::object& object, std::size_t depth);
  error_code elements(simdjson::ondemand::array& array, std::size_t depth);
  error_code string(simdjson::ondemand::value& value, std::string_view& text);
  error_code key(simdjson::ondemand::field& field, std::string_view& name);
  error_code number(simdjson::ondemand::number number, std::string_view token);
  error_code word(std::string_view token, std::string_view expected, error_code otherwise);
  error_code hand(bool more);

  simdjson::ondemand::parser& parser_;
  foundation::JsonDecoder& decoder_;
  std::uint8_t* unescaped_;
  std::uint8_t* unescaped_end_ = nullptr;
  error_code error_ = simdjson::SUCCESS;
  std::optional<foundation::JsonByteFault> byte_fault_;
  bool stopped_ = false;
  bool used_parser_buffer_ = false;
};

}  // namespace quelvar
