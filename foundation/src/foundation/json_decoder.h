#pragma once
// The one decoder of JSON documents. A document's shape is written once, as a table of
// fields (name, kind, required or optional, what a repeat means, where the value goes),
// and JsonDecoder fills a record from the events of one reading of the text. It knows
// no parser: each program feeds it from its own reader, which stamps the position of a
// stop and words its own syntax errors; every shape error is worded by
// json_decode_error.h.
//
// A reader calls, in document order, scalar / start_object / key / end_object /
// start_array / end_array, stops at the first false, and calls finish() once the whole
// text has been read. error() then says why.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/json_decode_error.h"

namespace quelvar::foundation {

/// How a reader has a number: converted by it (and which way), or only checked.
enum class NumberForm : std::uint8_t { Unread, Signed, Unsigned, Floating };

/// One scalar event. `text` lives only for the call.
struct JsonScalar {
  JsonType type = JsonType::Null;
  bool boolean = false;
  NumberForm number = NumberForm::Unread;
  std::int64_t signed_value = 0;
  std::uint64_t unsigned_value = 0;
  double floating_value = 0;
  /// A string's contents (UTF-8, unescaped), or a number's text when the reader keeps it.
  std::string_view text;
};

/// Takes a whole value event by event: the kind "any JSON value". Nesting is bounded
/// by the reader.
class JsonValueSink {
 public:
  virtual bool scalar(const JsonScalar& value) = 0;
  virtual bool start_object() = 0;
  virtual bool key(std::string_view name) = 0;
  virtual bool end_object() = 0;
  virtual bool start_array() = 0;
  virtual bool end_array() = 0;

 protected:
  ~JsonValueSink() = default;
};

enum class FieldKind : std::uint8_t { Text, Integer, AnyValue };
enum class Need : std::uint8_t { Required, Optional };
/// A member given twice: refused when its name comes, refused when its value comes
/// (after the value's type has been judged), or the last one taken.
enum class Repeat : std::uint8_t { RefusedAtName, RefusedAtValue, LastWins };

struct JsonShape;

/// One row of a shape. Build rows with the *_field helpers below.
struct JsonField {
  std::string_view name;
  FieldKind kind = FieldKind::Text;
  Need need = Need::Optional;
  Repeat repeat = Repeat::RefusedAtName;
  /// Text: null is taken too (the place receives the null).
  bool null_allowed = false;
  /// How the expected value is named in a wrong-type error.
  std::string_view expected;
  /// Text, Integer: stores the value in the record.
  void (*put)(void* record, const JsonScalar& value) = nullptr;
  /// AnyValue: the sink inside the record that takes the value.
  JsonValueSink* (*sink)(void* record) = nullptr;
};

/// What an outermost value other than an object means: refused (a wrong type), taken
/// with nothing read from it, or (an array) the fields given by position.
enum class OtherRoots : std::uint8_t { Refused, Accepted, Positional };

/// OtherRoots::Positional: an array form gives from one up to every field, or exactly
/// every field.
enum class PositionalCount : std::uint8_t { UpToAll, All };

/// When shape errors are reported: each as soon as it is seen (a missing member at
/// the end of its object); types and repeats as seen but missing members once the
/// whole text has been read; or all of them only once the whole text has been read,
/// so that a text that is not JSON is always reported as such.
enum class Judging : std::uint8_t { AtOnce, MissingAtEnd, SyntaxFirst };

/// A document's shape, written at its definition with designated initializers.
struct JsonShape {
  /// How the document is named when its outermost value has the wrong type.
  std::string_view expected = {};
  std::span<const JsonField> fields = {};
  JsonWording wording = JsonWording::Fields;
  OtherRoots other_roots = OtherRoots::Refused;
  Judging judging = Judging::AtOnce;
  /// OtherRoots::Accepted: the sink inside the record that takes such a value (none:
  /// it is skipped).
  JsonValueSink* (*other_root)(void* record) = nullptr;
  PositionalCount positional_count = PositionalCount::UpToAll;
  /// A list document (see list_shape): the outermost value is an array, each element
  /// a record of this shape, appended to the document's record by `append`.
  const JsonShape* elements = nullptr;
  void* (*append)(void* record) = nullptr;
};

/// A document that is an array of records of one shape: `List` (the record handed to
/// the decoder) grows by emplace_back(), one element per array element. Wording and
/// judging are the list's; an element's missing members are judged at its end.
template <class List>
constexpr JsonShape list_shape(std::string_view expected, const JsonShape& element,
                               JsonWording wording = JsonWording::Fields, Judging judging = Judging::AtOnce) {
  return JsonShape{.expected = expected,
                   .wording = wording,
                   .judging = judging,
                   .elements = &element,
                   .append = [](void* list) -> void* { return &static_cast<List*>(list)->emplace_back(); }};
}

class JsonDecoder {
 public:
  /// Fills `record` by `shape`.
  JsonDecoder(const JsonShape& shape, void* record) : root_shape_(&shape), root_record_(record) {}
  /// Hands the whole document to `whole`.
  explicit JsonDecoder(JsonValueSink& whole) : whole_(&whole) {}

  bool scalar(const JsonScalar& value);
  bool start_object();
  bool key(std::string_view name);
  bool end_object();
  bool start_array();
  bool end_array();
  /// After the whole text was read; false when the record is not complete.
  bool finish();

  /// Why decoding stopped; empty when a sink stopped it.
  const std::string& error() const { return error_; }
  /// A shape that judges syntax first has met a fault it keeps until finish().
  bool holds_fault() const { return pending_.has_value(); }
  /// The type of the outermost value, once it has begun.
  std::optional<JsonType> root_type() const { return root_type_; }

 private:
  struct Frame {
    const JsonShape* shape = nullptr;
    void* record = nullptr;
    std::uint64_t named = 0;
    std::uint64_t taken = 0;
    const JsonField* current = nullptr;
    bool positional = false;
    std::size_t elements = 0;
  };

  enum class Begin { Scalar, Object, Array };
  bool begin_value(Begin begin, const JsonScalar* value);
  bool begin_root(Begin begin, const JsonScalar* value);
  bool begin_record(const JsonShape& shape, void* record, Begin begin, const JsonScalar* value);
  bool close_element(const Frame& frame);
  bool take(Frame& frame, const JsonField& field, Begin begin, const JsonScalar* value);
  bool pass(Begin begin, JsonValueSink* sink);
  bool pass_end(bool object);
  bool close_frame();
  bool missing(const Frame& frame);
  bool wrong_type(const JsonField* field, Begin begin, const JsonScalar* value, std::string_view expected);
  bool fail(JsonDecodeError error);
  const JsonShape& judged_shape() const { return *root_shape_; }

  const JsonShape* root_shape_ = nullptr;
  void* root_record_ = nullptr;
  JsonValueSink* whole_ = nullptr;
  // The record being filled: the document's, or the current element's of a list.
  Frame frame_;
  bool in_record_ = false;
  // A list document's outermost array is open.
  bool listing_ = false;
  // Inside a value that is skipped (sink null) or handed to a sink: its open depth.
  std::size_t passing_ = 0;
  JsonValueSink* passing_to_ = nullptr;
  std::optional<JsonType> root_type_;
  Frame root_frame_;
  std::optional<JsonDecodeError> pending_;
  std::string error_;
};

namespace json_field_detail {
template <class M>
struct Member;
template <class R, class T>
struct Member<T R::*> {
  using Record = R;
  using Type = T;
};
template <auto M>
using RecordOf = typename Member<decltype(M)>::Record;

constexpr JsonField row(std::string_view name, FieldKind kind, Need need, Repeat repeat) {
  JsonField field;
  field.name = name;
  field.kind = kind;
  field.need = need;
  field.repeat = repeat;
  return field;
}
}  // namespace json_field_detail

/// A string member, stored with assign(): std::string, a wiping string, …; or kept as
/// a std::string_view, when the reader's text outlives the record (a reader that reads
/// the text in place).
template <auto M>
constexpr JsonField text_field(std::string_view name, Need need = Need::Required,
                               Repeat repeat = Repeat::RefusedAtName) {
  using R = json_field_detail::RecordOf<M>;
  JsonField field = json_field_detail::row(name, FieldKind::Text, need, repeat);
  field.expected = "a string";
  field.put = [](void* record, const JsonScalar& value) {
    auto& place = static_cast<R*>(record)->*M;
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(place)>, std::string_view>) {
      place = value.text;
    } else {
      place.assign(value.text.data(), value.text.size());
    }
  };
  return field;
}

/// A member that is a string or null, into a std::optional of a string type.
template <auto M>
constexpr JsonField text_or_null_field(std::string_view name, Need need = Need::Optional,
                                       Repeat repeat = Repeat::RefusedAtName) {
  using R = json_field_detail::RecordOf<M>;
  JsonField field = json_field_detail::row(name, FieldKind::Text, need, repeat);
  field.null_allowed = true;
  field.expected = "a string or null";
  field.put = [](void* record, const JsonScalar& value) {
    auto& place = static_cast<R*>(record)->*M;
    if (value.type == JsonType::Null) {
      place.reset();
    } else {
      place.emplace(value.text.data(), value.text.size());
    }
  };
  return field;
}

/// A whole number that fits a signed 64-bit integer; a larger one is out of range.
template <auto M>
constexpr JsonField integer_field(std::string_view name, Need need = Need::Required,
                                  Repeat repeat = Repeat::RefusedAtName) {
  using R = json_field_detail::RecordOf<M>;
  JsonField field = json_field_detail::row(name, FieldKind::Integer, need, repeat);
  field.expected = "i64";
  field.put = [](void* record, const JsonScalar& value) {
    static_cast<R*>(record)->*M = value.number == NumberForm::Signed ? value.signed_value
                                                                      : static_cast<std::int64_t>(value.unsigned_value);
  };
  return field;
}

/// Any JSON value, handed to a JsonValueSink member of the record.
template <auto M>
constexpr JsonField value_field(std::string_view name, Need need = Need::Optional,
                                Repeat repeat = Repeat::RefusedAtName) {
  using R = json_field_detail::RecordOf<M>;
  JsonField field = json_field_detail::row(name, FieldKind::AnyValue, need, repeat);
  field.sink = [](void* record) -> JsonValueSink* { return &(static_cast<R*>(record)->*M); };
  return field;
}

}  // namespace quelvar::foundation
