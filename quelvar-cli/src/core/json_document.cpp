/*
 * Converts a reader's fault into the error callers receive, and adds a position to a description
 * on request.
 */
#include "core/json_document.h"

namespace quelvar {

namespace json_document_detail {

JsonReadError read_error(std::string_view text, const foundation::JsonReadFault& fault) {
  // The bare description and offset are kept in both cases, so describe_json_error() can still
  // locate a decoder's refusal.
  return JsonReadError{fault.not_json ? fault.described(text) : fault.description, fault.description, fault.offset};
}

}  // namespace json_document_detail

std::string describe_json_error(std::string_view text, const JsonReadError& error) {
  return foundation::described_at(error.description, text, error.offset);
}

}  // namespace quelvar
