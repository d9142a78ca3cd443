/*
 * Sends one blocking HTTP or HTTPS request through libcurl and collects the whole reply in memory.
 * `send` first checks the method, URL and headers, then builds an easy handle whose header and
 * body callbacks fill a `Transfer`. Afterwards it turns the `Transfer` flags and the libcurl
 * result code into either a `Response` or a `Failure`. Every easy handle is attached to one
 * process-wide share handle, created on the first `send`, so name lookups and TLS sessions are
 * reused between requests.
 */
#include "modules/http.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <mutex>

namespace vellora::http {
namespace {

// One share handle for the whole process: name lookups and TLS sessions are reused between
// requests. Creating it is a start-up invariant; the process ends when it fails.
struct Shared {
  CURLSH* share = nullptr;
  // One mutex per kind of shared data, indexed by the value libcurl passes to `lock` and `unlock`.
  // Only DNS and TLS sessions are shared, but the array covers every kind.
  std::mutex locks[CURL_LOCK_DATA_LAST];

  // `curl_global_init` must come before any other libcurl call. USERDATA is `this` so the static
  // callbacks can find the mutexes. The object is a function-local static, so that pointer stays
  // valid for the life of the process.
  Shared() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) die();
    share = curl_share_init();
    if (!share) die();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  [[noreturn]] static void die() {
    std::fputs("http client\n", stderr);
    std::abort();
  }
  // The access mode (shared or single) is ignored, so every lock is exclusive.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Shared*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Shared*>(self)->locks[data].unlock(); }
};

Shared& shared() {
  static Shared instance;  // thread-safe one-time creation
  return instance;
}

// HTTP token characters: digits, letters and the listed symbols. `c | 0x20` folds an ASCII
// upper-case letter to lower case. A non-letter such as '@' (0x40) becomes 0x60, which falls
// outside 'a'..'z' and is still refused.
bool is_tchar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
    case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// Only ASCII A-Z are changed; every other byte stays as it is, whatever the C locale.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Set-but-empty variables are skipped, so `HTTPS_PROXY=` falls through to `https_proxy`. Returns
// "" when no name has a value.
std::string first_env(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

// State for one `send`, shared by both callbacks. `head_done` becomes true only when the blank
// line closing a reply head with status 200 or above arrives.
struct Transfer {
  std::uint16_t status = 0;
  std::vector<Header> headers;
  std::string body;
  bool head_done = false;
  bool out_of_memory = false;  // a reply too large to hold: the transfer was stopped
  std::uint64_t max_body = std::numeric_limits<std::uint64_t>::max();
  bool too_large = false;  // more than `max_body`, declared or received: the transfer was stopped
};

// A Content-Length above the limit stops the transfer before any of the body is read.
void check_declared_length(Transfer& t, const Header& header) {
  // A value with any non-digit leaves the length unchecked, and an empty value counts as 0. The
  // guard refuses before multiplying: once `length` exceeds (2^64 - 10) / 10, one more digit could
  // pass 2^64 - 1, so the reply is taken as too large.
  if (header.name != "content-length") return;
  std::uint64_t length = 0;
  for (char c : header.value) {
    if (c < '0' || c > '9') return;
    if (length > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
      t.too_large = true;
      return;
    }
    length = length * 10 + static_cast<unsigned>(c - '0');
  }
  if (length > t.max_body) t.too_large = true;
}

// libcurl hands over one header line per call, CRLF included.
void read_header_line(Transfer& t, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    // A new reply head (an interim 1xx reply may come first): start over.
    t.headers.clear();
    t.status = 0;
    // The status is the run of digits after the first space: "HTTP/1.1 404 Not Found" gives 404. A
    // status line with no space leaves the status at 0.
    size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      unsigned code = 0;
      for (size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) code = code * 10 + (line[i] - '0');
      t.status = static_cast<std::uint16_t>(code);
    }
  } else if (line.empty()) {
    // An interim 1xx head also ends in a blank line, and it must not mark the head as done.
    if (t.status >= 200) t.head_done = true;
  } else {
    size_t colon = line.find(':');
    // Lines without a colon are dropped.
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      t.headers.push_back({lower_ascii(line.substr(0, colon)), std::string(value)});
      // Only a final head's Content-Length counts; the headers of interim heads are cleared when
      // the next status line arrives.
      if (t.status >= 200) check_declared_length(t, t.headers.back());
    }
  }
}

// libcurl's callbacks are called from C: an exception must never leave them. A reply that does
// not fit in memory stops the transfer instead (returning less than given aborts it).
template <class F>
size_t guarded(Transfer& t, size_t n, F&& f) {
  // Only `bad_alloc` is caught. Returning 0 instead of `n` makes libcurl abort the transfer with a
  // write error.
  try {
    f();
    return n;
  } catch (const std::bad_alloc&) {
    t.out_of_memory = true;
    return 0;
  }
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  const size_t taken = guarded(t, n, [&] { read_header_line(t, std::string_view(data, n)); });
  // Returning 0 from the header callback stops the transfer before any of the body is read.
  return t.too_large ? 0 : taken;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Written as a subtraction so it cannot overflow. Appends happen only when they fit, so
  // `body.size()` never exceeds `max_body`. Example: with a limit of 10, 8 bytes held and 3
  // arriving, 3 > 2, so the transfer stops.
  if (n > t.max_body - t.body.size()) {
    t.too_large = true;
    std::string().swap(t.body);  // what had arrived is of no use: give it back now
    return 0;
  }
  return guarded(t, n, [&] { t.body.append(data, n); });
}

// Any code not listed here counts as `Transport`.
FailureKind classify(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::Timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return FailureKind::Connect;
    default:
      return FailureKind::Transport;
  }
}

// A request refused before sending never reached a server, so `after_head` and `connected` are
// false.
Failure invalid(std::string description) {
  return Failure{FailureKind::InvalidRequest, false, false, std::move(description)};
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!is_tchar(c)) return false;
  return true;
}

// Refuses every C0 control except tab, and DEL, which keeps CR and LF out. Bytes 0x80 and above
// pass.
bool valid_header_value(std::string_view value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

// Stored names were lowered in `read_header_line`, so lowering the wanted name is enough. The
// search is linear and returns the first match.
std::optional<std::string> Response::header(std::string_view name) const {
  const std::string wanted = lower_ascii(name);
  for (const auto& h : headers)
    if (h.name == wanted) return h.value;
  return std::nullopt;
}

Outcome send(const Request& request) {
  // Called first, so libcurl's global initialisation happens before any easy handle is made.
  Shared& sh = shared();
  // Checks first: nothing leaves the machine when the request itself is malformed.
  if (!valid_header_name(request.method)) return invalid("invalid HTTP method");
  if (request.url.empty()) return invalid("invalid URL: empty");
  // Refuses spaces, control bytes and non-ASCII bytes.
  for (unsigned char c : request.url)
    if (c <= 0x20 || c >= 0x7F) return invalid("invalid URL: " + request.url);
  if (request.url.rfind("http://", 0) != 0 && request.url.rfind("https://", 0) != 0)
    return invalid("URL scheme is not allowed");
  bool has_content_type = false;
  std::unique_ptr<curl_slist, ListDeleter> list;
  // `curl_slist_append` returns the head of the list, which can be the same pointer already held.
  // `release` comes before `reset` so the unique_ptr never frees the list it is about to hold.
  const auto add = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) Shared::die();
    list.release();
    list.reset(next);
  };
  for (const auto& h : request.headers) {
    if (!valid_header_name(h.name)) return invalid("invalid HTTP header name");
    if (!valid_header_value(h.value)) return invalid("failed to parse header value");
    if (lower_ascii(h.name) == "content-type") has_content_type = true;
    // "Name;" is libcurl's way of sending a header with an empty value.
    add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
  }
  // libcurl adds these on its own for bodies; the request carries only what the caller asked.
  if (!has_content_type) add("Content-Type:");
  // An empty "Expect:" stops libcurl from sending "Expect: 100-continue" with a body.
  add("Expect:");

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) Shared::die();
  CURL* c = easy.get();
  Transfer transfer;
  transfer.max_body = request.max_body_bytes;
  // libcurl writes its detailed message here during the transfer, so the buffer must outlive
  // `curl_easy_perform`.
  char error_buffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_SHARE, sh.share);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // Without this, a proxy's CONNECT reply head would reach `on_header` as a reply of its own.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  if (!request.extra_ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.extra_ca_file.c_str());
  std::unique_ptr<curl_slist, ListDeleter> connect_to;
  for (const auto& target : request.connect_to) {
    curl_slist* next = curl_slist_append(connect_to.get(), target.c_str());
    if (!next) Shared::die();
    connect_to.release();
    connect_to.reset(next);
  }
  if (connect_to) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.get());

  // Proxies from the environment, read here because libcurl ignores the upper-case HTTP_PROXY.
  const bool https = request.url.rfind("https://", 0) == 0;
  // For HTTPS: HTTPS_PROXY, then https_proxy, then ALL_PROXY, then all_proxy.
  std::string proxy = https ? first_env({"HTTPS_PROXY", "https_proxy"}) : first_env({"HTTP_PROXY", "http_proxy"});
  if (proxy.empty()) proxy = first_env({"ALL_PROXY", "all_proxy"});
  const std::string no_proxy = first_env({"NO_PROXY", "no_proxy"});
  curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());  // "" switches libcurl's own lookup off
  curl_easy_setopt(c, CURLOPT_NOPROXY, no_proxy.c_str());

  const bool has_body = request.body.has_value();
  // HEAD uses NOBODY. A GET without a body keeps libcurl's default. Any other method, or a GET
  // with a body, is sent verbatim as a custom method.
  if (request.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || has_body) {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  // POST, PUT and PATCH without a body still send an empty body, so the request carries
  // Content-Length: 0.
  const bool sends_length = has_body || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  if (sends_length) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(has_body ? request.body->size() : 0));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, has_body ? request.body->c_str() : "");
  }
  CURLcode code = curl_easy_perform(c);
  // Checked before `code`, because stopping in a callback also makes `curl_easy_perform` fail.
  if (transfer.too_large) {
    Failure failure{FailureKind::Transport, true, true, "the reply is larger than the request allows"};
    failure.too_large = true;
    return failure;
  }
  if (transfer.out_of_memory) return Failure{FailureKind::Transport, transfer.head_done, true, "the reply does not fit in memory"};
  if (code != CURLE_OK) {
    std::string text = curl_easy_strerror(code);
    if (*error_buffer) text += std::string(": ") + error_buffer;
    // Reached: connected, and over TLS the handshake done too (it counts as connecting).
    curl_off_t connect_time = 0, handshake_time = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connect_time);
    curl_easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &handshake_time);
    // A connect time of 0 means no connection was made. Over HTTPS a finished handshake is also
    // needed.
    const bool connected = connect_time > 0 && (!https || handshake_time > 0);
    return Failure{classify(code), transfer.head_done, connected, std::move(text)};
  }
  // Every status that arrives, 4xx and 5xx included, is a `Response`.
  return Response{transfer.status, std::move(transfer.headers), std::move(transfer.body)};
}

std::optional<std::string_view> reason_phrase(std::uint16_t status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return std::nullopt;
  }
}

}  // namespace vellora::http
