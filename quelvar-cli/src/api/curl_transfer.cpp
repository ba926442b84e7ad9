#include "api/curl_transfer.h"

#include "api/embedded_roots.h"
#include "crypto/secret_buffer.h"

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

size_t on_body(char* data, size_t size, size_t count, void* transfer) {
  static_cast<CurlTransfer*>(transfer)->response.append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* transfer) {
  auto* t = static_cast<CurlTransfer*>(transfer);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {  // end of a header block; 1xx blocks come before the final one
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) t->final_headers_seen = true;
  }
  return size * count;
}

}  // namespace

CurlTransfer::~CurlTransfer() {
  if (headers) curl_slist_free_all(headers);
  wipe_string(body);  // request bodies may carry login material
}

std::string CurlTransfer::error_text(CURLcode code) const {
  std::string text = error[0] ? std::string(error) : curl_easy_strerror(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::optional<std::string> request_defect(const HttpRequest& request) {
  if (!is_token(request.method)) return "invalid HTTP method";
  for (const auto& [name, value] : request.headers) {
    if (!is_token(name)) return "invalid HTTP header name";
    if (!is_header_value(value)) return "invalid HTTP header value for " + name;
  }
  return std::nullopt;
}

CURLcode configure_transfer(CurlTransfer& transfer, HttpRequest& request, const HttpTransportSettings& settings) {
  CURL* easy = transfer.easy;
  CURLcode code = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  // The embedded roots replace every store of the machine, for the server and for an
  // HTTPS proxy alike; the default CA file and directory are switched off.
  curl_blob roots{const_cast<char*>(embedded_root_certificates().data()), embedded_root_certificates().size(),
                  CURL_BLOB_NOCOPY};
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout.count()));
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(CURLOPT_PIPEWAIT, 1L);
  set(CURLOPT_CAINFO_BLOB, &roots);
  set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set(CURLOPT_PROXY_CAINFO_BLOB, &roots);
  set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
  if (!settings.use_environment_proxies) set(CURLOPT_PROXY, "");  // "" means: no proxy, whatever the environment says
  set(CURLOPT_ERRORBUFFER, transfer.error);
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, &transfer);

  bool has_content_type = false;
  for (auto& [name, value] : request.headers) {
    has_content_type = has_content_type || equals_ignoring_case(name, "content-type");
    // "Name;" is curl's form for a header with an empty value ("Name:" would delete it).
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* appended = curl_slist_append(transfer.headers, line.c_str());
    wipe_string(line);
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
