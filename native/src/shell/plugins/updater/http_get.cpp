/*
 * Performs a GET with a single libcurl handle, following redirects in its own loop instead of
 * inside libcurl. http_get sets the options shared by all hops once, then gives each hop a fresh
 * Transfer, which the write and progress callbacks reach through their user pointer. A callback
 * can only tell libcurl to stop, so an exceeded cap or deadline is also recorded as a flag in the
 * Transfer, and the loop reads the flags afterwards to choose the error.
 */
#include "shell/plugins/updater/http_get.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace shell::updater {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// State of one hop, shared between the loop in http_get and the callbacks. It is a local of the
// loop body, so its address must be handed to libcurl anew for each hop.
struct Transfer {
  const GetOptions* options = nullptr;
  CURL* handle = nullptr;
  GetResponse response;
  bool too_large = false;
  bool past_deadline = false;
};

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

long response_code(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::optional<std::uint64_t> announced_length(CURL* handle) {
  // libcurl reports -1 when no length was announced; that becomes nullopt, so it is not taken for
  // a huge unsigned number.
  curl_off_t length = -1;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // The body of a redirect is not the answer.
  if (transfer->options->max_redirects > 0 && is_redirect(response_code(transfer->handle))) return bytes;
  auto& body = transfer->response.body;
  // The body never holds more than max_bytes, so the subtraction cannot wrap. With a cap of 100
  // and 90 bytes held, a chunk of 10 fits and one of 11 stops the transfer. This also bounds
  // answers that announce no length.
  if (bytes > transfer->options->max_bytes - body.size()) {
    transfer->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  body.insert(body.end(), data, data + bytes);
  if (transfer->options->on_chunk) transfer->options->on_chunk(bytes, announced_length(transfer->handle));
  return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  const auto& options = *transfer->options;
  // Any non-zero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK, so the flag is what
  // tells a passed deadline from a cancellation.
  if (options.deadline && std::chrono::steady_clock::now() >= *options.deadline) {
    transfer->past_deadline = true;
    return 1;
  }
  return options.cancelled && options.cancelled() ? 1 : 0;
}

bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

}  // namespace

Result<GetResponse> http_get(const Url& url, const GetOptions& options) {
  Url current = url;
  std::string address = current.text();
  // address is captured by reference, so a message names the hop that failed and not the first
  // URL.
  const auto failed = [&](const std::string& why) { return fail("request to " + address + " failed: " + why); };
  if (!curl_ready()) return failed("libcurl cannot start");
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return failed("libcurl cannot make a request");

  std::unique_ptr<curl_slist, SlistDeleter> headers(
      curl_slist_append(nullptr, ("Accept: " + options.accept).c_str()));
  std::string error(CURL_ERROR_SIZE, '\0');

  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one hop at a time, each target checked.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Loopback addresses are never sent through a proxy.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error.data());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count() * 1000));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.stall_bytes);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_time.count()));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);

  for (int redirects = 0;; ++redirects) {
    Transfer transfer;
    transfer.options = &options;
    transfer.handle = h;
    // libcurl keeps the raw pointer into this string. Assigning the same size clears the previous
    // hop's text without moving the buffer.
    error.assign(CURL_ERROR_SIZE, '\0');
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    if (options.deadline) {
      // Each hop gets only the time that remains, so redirects cannot stretch the deadline.
      // Rounding up matters because libcurl takes a timeout of 0 as no limit: 0.4 ms left becomes
      // 1 ms.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*options.deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return failed("no answer in the time allowed");
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_FILESIZE_EXCEEDED || transfer.too_large) {
      return failed("the answer is larger than " + std::to_string(options.max_bytes) + " bytes");
    }
    // libcurl's own timer may fire a little before the deadline it was given.
    if (transfer.past_deadline ||
        (code == CURLE_OPERATION_TIMEDOUT && options.deadline &&
         std::chrono::steady_clock::now() + std::chrono::milliseconds(200) >= *options.deadline)) {
      // CURLE_OPERATION_TIMEDOUT also stands for the connect and stall limits. Those keep
      // libcurl's own message unless the deadline is at most 200 ms away.
      return failed("no answer in the time allowed");
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) return failed("cancelled");
    if (code != CURLE_OK) {
      const std::string detail = error.c_str();
      return failed(detail.empty() ? curl_easy_strerror(code) : detail);
    }
    transfer.response.status = response_code(h);
    char* location = nullptr;
    if (options.max_redirects <= 0 || !is_redirect(transfer.response.status) ||
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr) {
      return std::move(transfer.response);
    }
    // With max_redirects at 2, the redirects seen at counts 0 and 1 are followed and a third one
    // fails here.
    if (redirects >= options.max_redirects) {
      return failed("more than " + std::to_string(options.max_redirects) + " redirects");
    }
    // Without a check_redirect function the first redirect is refused, even when max_redirects
    // would permit it.
    auto next = options.check_redirect ? options.check_redirect(current, location)
                                       : Result<Url>(fail("redirects are not followed"));
    if (!next) return failed("redirected to " + std::string(location) + ": " + next.error());
    current = std::move(next).value();
    address = current.text();
  }
}

}  // namespace shell::updater
