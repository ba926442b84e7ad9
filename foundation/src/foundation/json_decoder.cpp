/*
 * Fills a record from a stream of JSON events, using a table of fields to decide where a value
 * goes. begin_value() is the hub: it drops the value if a fault is held, else gives it to an open
 * skipped or forwarded value, the whole-document sink, the root, or the field chosen by key() or
 * by position, in that order. The end events close what was opened and judge length and missing
 * members. Shape errors pass through fail(), which either stops the reader or holds the first one
 * until finish().
 */
#include "foundation/json_decoder.h"

#include "foundation/json_text.h"

namespace quelvar::foundation {
namespace {

JsonType type_of(bool object) { return object ? JsonType::Object : JsonType::Array; }

// Integer looks only at the number form: a value the reader has not converted, or converted to
// floating point, is refused, and an unsigned one passes up to INT64_MAX.
bool accepts(const JsonField& field, const JsonScalar& value) {
  switch (field.kind) {
    case FieldKind::Text: return value.type == JsonType::String || (field.null_allowed && value.type == JsonType::Null);
    case FieldKind::Integer:
      return value.number == NumberForm::Signed ||
             (value.number == NumberForm::Unsigned && value.unsigned_value <= INT64_MAX);
    default: return true;
  }
}

// The index must be below 64, the width of the mask, so a table has at most 64 rows.
std::uint64_t bit(std::size_t index) { return std::uint64_t{1} << index; }

}  // namespace

// Callers return this result as the answer to the event, so true means the reader goes on although
// a fault is held.
bool JsonDecoder::fail(JsonDecodeError error) {
  if (judged_shape().judging == Judging::SyntaxFirst) {
    // Kept until the reader has judged the rest of the text; nothing more is read
    // into the record.
    if (!pending_) pending_ = std::move(error);
    return true;
  }
  error_ = word_decode_error(error, judged_shape().wording);
  return false;
}

bool JsonDecoder::wrong_type(const JsonField* field, Begin begin, const JsonScalar* value,
                             std::string_view expected) {
  JsonDecodeError error;
  error.member = field ? field->name : std::string_view();
  error.expected = expected;
  // An object or array has no scalar, so value is null here and must not be read.
  if (begin != Begin::Scalar) {
    error.found = type_of(begin == Begin::Object);
    return fail(std::move(error));
  }
  error.found = value->type;
  error.floating = value->number == NumberForm::Floating;
  if (judged_shape().wording == JsonWording::Fields) {
    switch (value->type) {
      case JsonType::Boolean: error.shown = value->boolean ? "true" : "false"; break;
      case JsonType::String: append_json_string(error.shown, value->text); break;
      case JsonType::Number:
        if (!value->text.empty()) error.shown = value->text;
        else if (value->number == NumberForm::Signed) error.shown = std::to_string(value->signed_value);
        else if (value->number == NumberForm::Unsigned) error.shown = std::to_string(value->unsigned_value);
        break;
      default: break;
    }
  }
  return fail(std::move(error));
}

// Reports the first absent field in table order, not text order. A member counts as present once
// its name or position was seen.
bool JsonDecoder::missing(const Frame& frame) {
  for (std::size_t i = 0; i < frame.shape->fields.size(); ++i) {
    const JsonField& field = frame.shape->fields[i];
    if (field.need == Need::Required && !(frame.named & bit(i))) {
      JsonDecodeError error;
      error.failure = JsonDecodeFailure::Missing;
      error.member = field.name;
      return fail(std::move(error));
    }
  }
  return true;
}

bool JsonDecoder::pass(Begin begin, JsonValueSink* sink) {
  passing_ = 1;
  passing_to_ = sink;
  if (!sink) return true;
  return begin == Begin::Object ? sink->start_object() : sink->start_array();
}

bool JsonDecoder::pass_end(bool object) {
  --passing_;
  if (!passing_to_) return true;
  return object ? passing_to_->end_object() : passing_to_->end_array();
}

bool JsonDecoder::begin_root(Begin begin, const JsonScalar* value) {
  const JsonShape& shape = *root_shape_;
  if (!shape.elements) return begin_record(shape, root_record_, begin, value);
  // Inside a list each value starts an element. It is appended before its type is judged, so a
  // refused element has already grown the list. The returned pointer is used only until the next
  // element begins, so growth may move the records.
  if (listing_) return begin_record(*shape.elements, shape.append(root_record_), begin, value);
  if (begin != Begin::Array) return wrong_type(nullptr, begin, value, shape.expected);
  listing_ = true;
  return true;
}

bool JsonDecoder::begin_record(const JsonShape& shape, void* record, Begin begin, const JsonScalar* value) {
  if (begin == Begin::Object || (begin == Begin::Array && shape.other_roots == OtherRoots::Positional)) {
    frame_ = Frame{&shape, record};
    frame_.positional = begin == Begin::Array;
    in_record_ = true;
    return true;
  }
  if (shape.other_roots == OtherRoots::Accepted) {
    JsonValueSink* sink = shape.other_root ? shape.other_root(record) : nullptr;
    if (begin != Begin::Scalar) return pass(begin, sink);
    return sink ? sink->scalar(*value) : true;
  }
  return wrong_type(nullptr, begin, value, shape.expected);
}

bool JsonDecoder::take(Frame& frame, const JsonField& field, Begin begin, const JsonScalar* value) {
  if (field.kind == FieldKind::AnyValue) {
    JsonValueSink* sink = field.sink(frame.record);
    return begin == Begin::Scalar ? sink->scalar(*value) : pass(begin, sink);
  }
  // An unsigned number above INT64_MAX has the right type but does not fit, so it gets a range
  // error: 9223372036854775808 is one too many.
  if (begin == Begin::Scalar && field.kind == FieldKind::Integer && value->number == NumberForm::Unsigned &&
      !accepts(field, *value)) {
    JsonDecodeError error;
    error.failure = JsonDecodeFailure::OutOfRange;
    error.member = field.name;
    error.found = JsonType::Number;
    error.shown = std::to_string(value->unsigned_value);
    error.expected = field.expected;
    return fail(std::move(error));
  }
  if (begin != Begin::Scalar || !accepts(field, *value)) return wrong_type(&field, begin, value, field.expected);
  // The row number comes from the address, so field must be an element of this shape's table, not
  // a copy.
  const std::size_t index = static_cast<std::size_t>(&field - frame.shape->fields.data());
  if (field.repeat == Repeat::RefusedAtValue && (frame.taken & bit(index))) {
    JsonDecodeError error;
    error.failure = JsonDecodeFailure::Duplicate;
    error.member = field.name;
    return fail(std::move(error));
  }
  frame.taken |= bit(index);
  field.put(frame.record, *value);
  return true;
}

bool JsonDecoder::begin_value(Begin begin, const JsonScalar* value) {
  if (pending_) return true;
  if (passing_ > 0) {
    if (begin != Begin::Scalar) ++passing_;
    if (!passing_to_) return true;
    if (begin == Begin::Scalar) return passing_to_->scalar(*value);
    return begin == Begin::Object ? passing_to_->start_object() : passing_to_->start_array();
  }
  if (!root_type_) root_type_ = begin == Begin::Scalar ? value->type : type_of(begin == Begin::Object);
  if (whole_) {
    if (begin == Begin::Scalar) return whole_->scalar(*value);
    return pass(begin, whole_);
  }
  if (!in_record_) return begin_root(begin, value);

  Frame& frame = frame_;
  const JsonField* field = frame.current;
  if (frame.positional) {
    const std::size_t count = frame.shape->fields.size();
    if (frame.elements == count) {
      JsonDecodeError error;
      error.failure = frame.shape->positional_count == PositionalCount::All ? JsonDecodeFailure::WrongLength
                                                                            : JsonDecodeFailure::TooManyElements;
      error.most_elements = count;
      // Judged at the first value too many, so two fields give 3 here however long the array is.
      error.elements = count + 1;
      error.expected = frame.shape->expected;
      return fail(std::move(error));
    }
    field = &frame.shape->fields[frame.elements];
    // A position counts as a name, so missing() works alike for arrays and objects.
    frame.named |= bit(frame.elements++);
  }
  frame.current = nullptr;
  if (!field) return begin == Begin::Scalar || pass(begin, nullptr);  // a member not in the table
  return take(frame, *field, begin, value);
}

bool JsonDecoder::scalar(const JsonScalar& value) { return begin_value(Begin::Scalar, &value); }
bool JsonDecoder::start_object() { return begin_value(Begin::Object, nullptr); }
bool JsonDecoder::start_array() { return begin_value(Begin::Array, nullptr); }

bool JsonDecoder::key(std::string_view name) {
  if (pending_) return true;
  if (passing_ > 0) return passing_to_ ? passing_to_->key(name) : true;
  Frame& frame = frame_;
  // An unknown name leaves this null, and begin_value() then skips the value; such names may
  // repeat freely.
  frame.current = nullptr;
  const auto fields = frame.shape->fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name != name) continue;
    if (fields[i].repeat == Repeat::RefusedAtName && (frame.named & bit(i))) {
      JsonDecodeError error;
      error.failure = JsonDecodeFailure::Duplicate;
      error.member = fields[i].name;
      return fail(std::move(error));
    }
    frame.named |= bit(i);
    frame.current = &fields[i];
    break;
  }
  return true;
}

bool JsonDecoder::close_element(const Frame& frame) {
  const std::size_t count = frame.shape->fields.size();
  const bool all = frame.shape->positional_count == PositionalCount::All;
  // With All and two fields, one element is a wrong length. With UpToAll only an empty array is
  // refused here, and a short one is left to missing().
  if (frame.positional && (frame.elements == 0 || (all && frame.elements < count))) {
    JsonDecodeError error;
    error.failure = all ? JsonDecodeFailure::WrongLength : JsonDecodeFailure::EmptyArray;
    error.most_elements = count;
    error.elements = frame.elements;
    error.expected = frame.shape->expected;
    return fail(std::move(error));
  }
  return missing(frame);
}

bool JsonDecoder::close_frame() {
  in_record_ = false;
  const Frame& frame = frame_;
  // Elements of a list are judged here whatever the judging mode, since finish() looks only at a
  // root record.
  if (listing_) return frame.positional ? close_element(frame) : missing(frame);
  root_frame_ = frame;
  if (frame.positional && judged_shape().judging == Judging::MissingAtEnd) {
    // Only the length is judged now; the members once the whole text was read.
    Frame counted = frame;
    // All bits set makes the missing() call at the end of close_element() find nothing absent.
    counted.named = ~std::uint64_t{0};
    return close_element(counted);
  }
  return judged_shape().judging == Judging::MissingAtEnd || close_element(frame);
}

bool JsonDecoder::end_object() {
  if (pending_) return true;
  if (passing_ > 0) return pass_end(true);
  return close_frame();
}

bool JsonDecoder::end_array() {
  if (pending_) return true;
  if (passing_ > 0) return pass_end(false);
  // Outside a record this bracket closes the list itself; inside one it ends an element given by
  // position.
  if (!in_record_ && listing_) {
    listing_ = false;
    return true;
  }
  return close_frame();
}

bool JsonDecoder::finish() {
  if (pending_) {
    error_ = word_decode_error(*pending_, judged_shape().wording);
    return false;
  }
  // whole_ is tested first because such a decoder has no shape for judged_shape() to return. A
  // root that was no record leaves root_frame_.shape null.
  if (whole_ || !root_frame_.shape || judged_shape().judging != Judging::MissingAtEnd) return true;
  if (missing(root_frame_)) return true;
  return false;
}

}  // namespace quelvar::foundation
