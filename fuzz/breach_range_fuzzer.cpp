// libFuzzer target: the breach range text. The first 35 bytes are the suffix looked
// up (our own digest's, upper-case hexadecimal in the program; any bytes here), the
// rest is the service's range text. Checks what the reader promises: the lookup
// ignores ASCII letter case, and a count it reads is the decimal it was written as.

#include <string>

#include "audit/breach_range.h"
#include "fuzz_support.h"

using namespace quelvar;

namespace {

std::string with_case(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The count text without its optional "+" and leading zeros.
std::string_view canonical_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::string_view suffix = input.substr(0, kBreachSuffixLength);
  const std::string_view range = input.substr(suffix.size());

  const std::uint64_t count = breach_count_in_range(range, suffix);
  fuzz::check(breach_count_in_range(range, with_case(suffix, true)) == count &&
                  breach_count_in_range(range, with_case(suffix, false)) == count,
              "the lookup depends on the letter case of the suffix");
  fuzz::check(breach_count_in_range(with_case(range, false), suffix) == count,
              "the lookup depends on the letter case of the range");

  const std::uint64_t parsed = parse_breach_count(range);
  if (parsed != 0) fuzz::check(std::to_string(parsed) == canonical_count(range), "a count read as another number");

  if (const auto prefix = normalise_breach_prefix(suffix.substr(0, 7))) {
    fuzz::check(prefix->size() == kBreachPrefixLength, "a prefix that is not 5 characters");
    for (const char c : *prefix)
      fuzz::check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), "a prefix that is not upper-case hexadecimal");
  }
  return 0;
}
