/*
 * Sends blocking HTTP requests through one libcurl easy handle, which a multi handle drives so
 * that the wait can be broken off. The public calls fill a `Request`, `perform` loops over
 * redirects, and `perform_hop` configures the handle, runs one exchange and turns its end into an
 * `HttpOutcome`. `write_body` collects the answer through a `Transfer` on the stack of
 * `perform_hop`. The easy handle keeps its last answer's details between hops, so `perform` has to
 * read the redirect target before the next hop resets it.
 */
#include "shell/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace shell {
namespace {

// How often a waiting request asks whether it is still wanted.
constexpr int kPollMilliseconds = 50;
// libcurl's own timer may fire a little before the deadline it was given.
constexpr std::chrono::milliseconds kTimerSlack{200};
constexpr std::string_view kPastDeadline = "no answer in the time allowed";

// Global set-up runs once per process, even when several threads get here together. A failure is
// remembered too: each later client is then built without handles and its requests fail.
bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Stays 0 until a status line has arrived; `failed` relies on that to tell the two kinds of
// failure apart.
long response_code(CURL* easy) {
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::optional<std::uint64_t> announced_length(CURL* easy) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

// Borrowed pointers plus what one hop has received. libcurl holds its address during the exchange,
// so it must outlive the handle's stay in the multi handle.
struct Transfer {
  CURL* easy = nullptr;
  const HttpOptions* options = nullptr;
  const HttpChunkCallback* on_chunk = nullptr;
  std::string body;
  bool too_big = false;
};

// Runs inside `curl_multi_perform`, on the requesting thread. Returning anything but `bytes` makes
// libcurl abort the transfer.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // The body of a redirect that is followed is not the answer.
  if (transfer->options->max_redirects > 0 && is_redirect(response_code(transfer->easy))) return bytes;
  // The body never grows past the cap, so this subtraction cannot wrap, while adding the sizes
  // might. With a cap of 100 and 90 bytes held, a chunk of 10 fits and one of 11 is refused.
  if (bytes > transfer->options->max_body_bytes - transfer->body.size()) {
    transfer->too_big = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->body.append(data, bytes);
  // An empty callback is skipped. The count passed is this chunk's own, not a running total.
  if (*transfer->on_chunk) (*transfer->on_chunk)(bytes, announced_length(transfer->easy));
  return bytes;
}

// Frees the list on every way out of `perform_hop`. libcurl keeps the pointer rather than a copy,
// so the list must last as long as the transfer.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
};

// A known status means the head arrived, so the failure is one of the body. Any partial body is
// dropped; address and status are kept.
HttpOutcome failed(HttpOutcome outcome, std::string error) {
  outcome.kind = outcome.status != 0 ? HttpOutcome::Kind::kBodyFailed : HttpOutcome::Kind::kRequestFailed;
  outcome.body.clear();
  outcome.error = std::move(error);
  return outcome;
}

}  // namespace

struct HttpClient::Handles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  Handles() : easy(curl_easy_init()), multi(curl_multi_init()) {}
  ~Handles() {
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
};

// The pointers are borrowed for the length of `perform`, which blocks, so callers may point at
// locals. `on_chunk` must not be null: `write_body` dereferences it before testing for an empty
// function.
struct HttpClient::Request {
  std::string url;
  std::vector<std::string> headers;
  const std::string* form_body = nullptr;  // POST when set
  const HttpChunkCallback* on_chunk = nullptr;
};

HttpClient::HttpClient(HttpOptions options, std::function<bool()> cancelled)
    : options_(std::move(options)), cancelled_(std::move(cancelled)) {
  if (curl_ready()) handles_ = std::make_unique<Handles>();
}

// Defined here because `unique_ptr` needs the complete `Handles` to delete it.
HttpClient::~HttpClient() = default;

HttpOutcome HttpClient::post_form(const std::string& url, const std::string& body) {
  const HttpChunkCallback none;
  return perform({url, {"Content-Type: application/x-www-form-urlencoded"}, &body, &none});
}

// The header goes out again on each hop followed, so `check_redirect` also decides which hosts
// receive the token.
HttpOutcome HttpClient::get_with_bearer(const std::string& url, const std::string& token) {
  const HttpChunkCallback none;
  return perform({url, {"Authorization: Bearer " + token}, nullptr, &none});
}

HttpOutcome HttpClient::get(const std::string& url, const std::vector<std::string>& headers,
                            const HttpChunkCallback& on_chunk) {
  return perform({url, headers, nullptr, &on_chunk});
}

HttpOutcome HttpClient::perform(const Request& request) {
  std::string address = request.url;
  // With a limit of 2, the redirects met at counts 0 and 1 are followed and one at count 2 fails,
  // so at most three requests are sent.
  for (int redirects = 0;; ++redirects) {
    HttpOutcome outcome = perform_hop(address, request);
    if (outcome.kind != HttpOutcome::Kind::kAnswered || options_.max_redirects <= 0 || !is_redirect(outcome.status)) {
      return outcome;
    }
    char* location = nullptr;
    // libcurl owns `location` and gives it as an absolute URL. A redirect status without a target
    // is returned as the answer, with an empty body because `write_body` skipped it.
    if (curl_easy_getinfo(handles_->easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr) {
      return outcome;
    }
    if (redirects >= options_.max_redirects) {
      return failed(std::move(outcome), "more than " + std::to_string(options_.max_redirects) + " redirects");
    }
    auto next = options_.check_redirect ? options_.check_redirect(address, location)
                                        : Result<std::string>(fail("redirects are not followed"));
    if (!next) return failed(std::move(outcome), "redirected to " + std::string(location) + ": " + next.error());
    // The address followed is the one the rule returned, which may differ from `location`.
    address = std::move(next).value();
  }
}

HttpOutcome HttpClient::perform_hop(const std::string& url, const Request& request) {
  HttpOutcome outcome;
  outcome.address = url;
  if (!handles_ || handles_->easy == nullptr || handles_->multi == nullptr) {
    outcome.error = "the HTTP client could not be created";
    return outcome;
  }
  CURL* easy = handles_->easy;
  CURLM* multi = handles_->multi;
  // The hop's time: its own limit, and no later than the deadline.
  std::chrono::milliseconds time_limit = options_.total;
  bool limit_is_deadline = false;
  if (options_.deadline) {
    // Rounded up so that 0.4 ms left becomes 1 ms; rounding down would give 0, which libcurl reads
    // as no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*options_.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return failed(std::move(outcome), std::string(kPastDeadline));
    // With a total of 30 s and 12 s left, the limit is 12 s and belongs to the deadline; with 45 s
    // left it stays at 30 s.
    if (time_limit.count() <= 0 || left <= time_limit) {
      time_limit = left;
      limit_is_deadline = true;
    }
  }

  // Clears the previous hop's options, such as a POST body, but keeps open connections for reuse.
  curl_easy_reset(easy);
  Transfer transfer;
  transfer.easy = easy;
  transfer.options = &options_;
  transfer.on_chunk = request.on_chunk;
  char error_buffer[CURL_ERROR_SIZE] = {};
  HeaderList header_list;
  for (const auto& header : request.headers) {
    // On failure the old list is left intact and `header_list` still frees it, hence the separate
    // variable.
    curl_slist* grown = curl_slist_append(header_list.list, header.c_str());
    if (grown == nullptr) {
      outcome.error = "out of memory";
      return outcome;
    }
    header_list.list = grown;
  }
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed in `perform`, one hop at a time, each target checked.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Loopback addresses are never sent through a proxy.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(time_limit.count(), 0)));
  // libcurl takes the limit as an average speed in bytes per second that must not be undercut for
  // `stall_time` seconds.
  if (options_.stall_time.count() > 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, options_.stall_bytes);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_time.count()));
  }
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.max_body_bytes));
  if (!options_.user_agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list.list);
  if (request.form_body != nullptr) {
    // The size has to be set before the copy is made; otherwise libcurl measures the text up to
    // its first NUL.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.form_body->size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.form_body->c_str());
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }

  if (CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
    outcome.error = curl_multi_strerror(added);
    return outcome;
  }
  bool finished = false;
  bool past_deadline = false;
  CURLcode result = CURLE_OK;
  std::string multi_error;
  // Each round advances the transfer, then looks for its end, then for cancellation and the
  // deadline. A transfer that has just finished therefore wins over a cancellation seen in the
  // same round.
  for (;;) {
    int running = 0;
    if (CURLMcode step = curl_multi_perform(multi, &running); step != CURLM_OK) {
      multi_error = curl_multi_strerror(step);
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        // Copied at once, since the message does not survive removal of the handle.
        result = message->data.result;
        finished = true;
      }
    }
    if (finished) break;
    if (cancelled_ && cancelled_()) {
      curl_multi_remove_handle(multi, easy);
      outcome.kind = HttpOutcome::Kind::kCancelled;
      outcome.error = "cancelled";
      return outcome;
    }
    if (options_.deadline && std::chrono::steady_clock::now() >= *options_.deadline) {
      past_deadline = true;
      break;
    }
    // Returns early on socket activity; the timeout only bounds how long a silent connection
    // delays the next cancellation check.
    curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
  }
  // Must come before `transfer` and `header_list` go out of scope. The status can still be read
  // from the easy handle afterwards.
  curl_multi_remove_handle(multi, easy);

  outcome.status = response_code(easy);
  // Any complete exchange counts as answered, a 404 included; judging the status is left to the
  // caller.
  if (finished && result == CURLE_OK) {
    outcome.kind = HttpOutcome::Kind::kAnswered;
    outcome.body = std::move(transfer.body);
    return outcome;
  }
  // Tested first because a refusal by `write_body` reaches `result` as a mere write error.
  if (transfer.too_big || (finished && result == CURLE_FILESIZE_EXCEEDED)) {
    return failed(std::move(outcome), "the answer is larger than " + std::to_string(options_.max_body_bytes) + " bytes");
  }
  // A timeout at 11.9 s with the deadline at 12 s counts as the deadline. A connect timeout at 10
  // s does not, as 10.2 s is still short of it, and keeps libcurl's own message.
  if (past_deadline || (finished && result == CURLE_OPERATION_TIMEDOUT && limit_is_deadline &&
                        std::chrono::steady_clock::now() + kTimerSlack >= *options_.deadline)) {
    return failed(std::move(outcome), std::string(kPastDeadline));
  }
  // Here `result` is still `CURLE_OK`, so its text would say nothing of the failure.
  if (!multi_error.empty()) return failed(std::move(outcome), multi_error);
  if (error_buffer[0] != '\0') return failed(std::move(outcome), error_buffer);
  return failed(std::move(outcome), curl_easy_strerror(result));
}

}  // namespace shell
