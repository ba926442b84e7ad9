#include "api/curl_transfer.h"

#include <algorithm>
#include <cstdint>

#include "api/embedded_roots.h"
#include "foundation/secret_buffer.h"
#include "platform/environment.h"

namespace quelvar {
namespace {

// RFC 9110 token: the form of a method and of a header name.
bool is_token(std::string_view text) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  if (text.empty()) return false;
  for (const char c : text) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && kSymbols.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Visible characters, blanks and bytes above 0x7f; above all no CR or LF, which
// would let a value start a header of its own.
bool is_header_value(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The variables curl takes a proxy from; without any of them it connects directly.
bool environment_names_a_proxy() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const auto value = platform::environment_variable(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

// The read size for answers allowed to be larger than the default ceiling.
constexpr long kLargeAnswerReadSize = 512L << 10;

// Returning less than was handed over makes curl end the transfer (CURLE_WRITE_ERROR).
constexpr size_t kStopTransfer = 0;

size_t on_body(char* data, size_t size, size_t count, void* transfer) {
  auto* t = static_cast<CurlTransfer*>(transfer);
  const size_t length = size * count;
  if (length > t->answer_ceiling - t->response.size()) {
    t->answer_too_large = true;
    return kStopTransfer;
  }
  // Without a declared length the buffer grows in place, never copying what it holds
  // once it is large (answer_buffer.h).
  if (!t->response.append(std::string_view(data, length), t->answer_ceiling)) {
    t->answer_out_of_memory = true;
    return kStopTransfer;
  }
  if (t->arrival && t->response.stays_in_place(t->answer_ceiling))
    t->arrival->publish(t->response.data(), t->response.size(), t->declared_size);
  return length;
}

size_t on_header(char* data, size_t size, size_t count, void* transfer) {
  auto* t = static_cast<CurlTransfer*>(transfer);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {  // end of a header block; 1xx blocks come before the final one
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return size * count;
    t->final_headers_seen = true;
    // A declared length settles the size up front: too long is refused before a
    // byte of the body is read, and an acceptable one is allocated once.
    curl_off_t declared = -1;
    if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK && declared >= 0) {
      if (static_cast<std::uint64_t>(declared) > t->answer_ceiling) {
        t->answer_too_large = true;
        return kStopTransfer;
      }
      if (!t->response.reserve(static_cast<std::size_t>(declared), t->answer_ceiling)) {
        t->answer_out_of_memory = true;
        return kStopTransfer;
      }
      t->declared_size = static_cast<std::size_t>(declared);
    }
  }
  return size * count;
}

// Called once the connection is ready and the request is about to be written. The
// first call is the request; a second one is curl repeating it on a fresh connection.
int on_request_ready(void* transfer, char*, char*, int, int) {
  auto* t = static_cast<CurlTransfer*>(transfer);
  return ++t->send_attempts == 1 ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

}  // namespace

CurlTransfer::~CurlTransfer() {
  // A body the response did not take (a failed transfer) may still be being read.
  if (arrival && response.data()) arrival->keep(std::move(response));
  if (headers) curl_slist_free_all(headers);
  foundation::wipe_string(body);  // request bodies may carry login material
}

std::string answer_too_large_text(std::size_t ceiling) {
  return "Resposta do serviço grande demais: mais de " + std::to_string(ceiling) + " bytes";
}

std::string CurlTransfer::error_text(CURLcode code) const {
  if (answer_too_large) return answer_too_large_text(answer_ceiling);
  if (answer_out_of_memory) return curl_easy_strerror(CURLE_OUT_OF_MEMORY);
  // The first attempt went out on a reused connection that died before any answer
  // byte came back: exactly what curl reports when a fresh connection does that.
  if (send_attempts > 1) return curl_easy_strerror(CURLE_GOT_NOTHING);
  std::string text = error[0] ? std::string(error) : curl_easy_strerror(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::optional<std::string> request_defect(const HttpRequest& request) {
  // curl reads the URL as a C string: one holding a NUL would be sent cut short,
  // while the proof names the whole. curl refuses every other control byte itself
  // with this text.
  if (request.url.find('\0') != std::string::npos) return curl_easy_strerror(CURLE_URL_MALFORMAT);
  if (!is_token(request.method)) return "invalid HTTP method";
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return "invalid HTTP header name";
    if (!is_header_value(value)) return "invalid HTTP header value for " + name;
  }
  return std::nullopt;
}

CURLcode configure_transfer(CurlTransfer& transfer, HttpRequest& request, const HttpTransportSettings& settings,
                            const SocketHooks& sockets) {
  CURL* easy = transfer.easy;
  CURLcode code = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  // The embedded roots replace every store of the machine, for the server and for an
  // HTTPS proxy alike; the default CA file and directory are switched off. curl copies
  // a CA blob into every connection it sets up for a request, even one it then drops
  // for a cached connection (some 200 KB a request), so the roots go only where TLS
  // can happen: to a server that is not plain http://, and to a proxy when the
  // environment names one.
  curl_blob roots{const_cast<char*>(embedded_root_certificates().data()), embedded_root_certificates().size(),
                  CURL_BLOB_NOCOPY};
  const bool server_tls = !request.url.starts_with("http://");
  const bool proxy_tls = settings.use_environment_proxies && environment_names_a_proxy();
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(CURLOPT_PIPEWAIT, 1L);
  if (server_tls) set(CURLOPT_CAINFO_BLOB, &roots);
  set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  if (proxy_tls) set(CURLOPT_PROXY_CAINFO_BLOB, &roots);
  set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
  if (!settings.use_environment_proxies) set(CURLOPT_PROXY, "");  // "" means: no proxy, whatever the environment says
  set(CURLOPT_ERRORBUFFER, transfer.error);
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_PREREQFUNCTION, &on_request_ready);
  set(CURLOPT_PREREQDATA, &transfer);
  set(CURLOPT_OPENSOCKETFUNCTION, sockets.open);
  set(CURLOPT_OPENSOCKETDATA, sockets.owner);
  set(CURLOPT_CLOSESOCKETFUNCTION, sockets.close);
  set(CURLOPT_CLOSESOCKETDATA, sockets.owner);
  transfer.answer_ceiling = request.answer_ceiling;
  // A large answer is read in large pieces: each piece is one trip through the event
  // loop, and curl's default of 16 KiB makes thousands of them for a vault listing.
  if (request.answer_ceiling > kDefaultAnswerCeiling) set(CURLOPT_BUFFERSIZE, kLargeAnswerReadSize);
  transfer.response = AnswerBuffer(request.answer_read_past_end);
  transfer.arrival = std::move(request.arrival);

  bool has_content_type = false;
  for (auto& [name, value] : request.headers) {
    has_content_type = has_content_type || equals_ignoring_case(name, "content-type");
    // "Name;" is curl's form for a header with an empty value ("Name:" would delete it).
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* appended = curl_slist_append(transfer.headers, line.c_str());
    foundation::wipe_string(line);
    if (!appended) return CURLE_OUT_OF_MEMORY;
    transfer.headers = appended;
  }
  if (request.body && !has_content_type) {
    curl_slist* appended = curl_slist_append(transfer.headers, "content-type: application/json");
    if (!appended) return CURLE_OUT_OF_MEMORY;
    transfer.headers = appended;
  }
  if (request.body) {
    // Bodies are small; waiting for "100 Continue" would only add a round trip.
    curl_slist* appended = curl_slist_append(transfer.headers, "Expect:");
    if (!appended) return CURLE_OUT_OF_MEMORY;
    transfer.headers = appended;
  }
  set(CURLOPT_HTTPHEADER, transfer.headers);

  if (request.body) {
    transfer.body = std::move(*request.body);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.body.size()));
    set(CURLOPT_POSTFIELDS, transfer.body.data());
    if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  return code;
}

}  // namespace quelvar
