#include "core/output.h"

#include <unistd.h>

#include <cerrno>

namespace quelvar {
namespace {

// Length of the valid UTF-8 sequence at the start of text, or 0 when it is invalid.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  std::uint32_t min;
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) { length = 2; min = 0x80; }
  else if (lead >= 0xe0 && lead <= 0xef) { length = 3; min = 0x800; }
  else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; min = 0x10000; }
  else return 0;
  if (text.size() < length) return 0;
  std::uint32_t code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3f);
  }
  if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  return length;
}

// Length of the maximal invalid subpart at the start of text: a lead byte and the
// continuation bytes that could still have completed it. Each such subpart becomes
// one U+FFFD, as the usual lossy decoders do.
std::size_t invalid_prefix_length(std::string_view text) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else return 1;
  std::size_t n = 1;
  while (n < length && n < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    if (n == 1 ? (c < low || c > high) : (c & 0xc0) != 0x80) break;
    ++n;
  }
  return n;
}

}  // namespace

Result<void> write_stdout(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return CliError::io_errno(errno);
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> print_json(const nlohmann::json& value) {
  return write_stdout(value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}
Result<void> print_json(const nlohmann::ordered_json& value) {
  return write_stdout(value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = utf8_sequence_length(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = utf8_sequence_length(text);
    if (n == 0) {
      out += "\xef\xbf\xbd";
      text.remove_prefix(invalid_prefix_length(text));
    } else {
      out.append(text.substr(0, n));
      text.remove_prefix(n);
    }
  }
  return out;
}

std::string path_display(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace quelvar
