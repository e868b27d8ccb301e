#include "shell/http_client.hpp"

#include <mutex>
#include <utility>

#include <curl/curl.h>

namespace shell {
namespace {

// How often a waiting request asks whether it is still wanted.
constexpr int kPollMilliseconds = 50;

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  std::string body;
  std::size_t max_body = 0;
  bool too_big = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer->body.size() + bytes > transfer->max_body) {
    transfer->too_big = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, bytes);
  return bytes;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
};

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

HttpClient::HttpClient(HttpLimits limits, std::function<bool()> cancelled)
    : limits_(limits), cancelled_(std::move(cancelled)) {
  global_init_once();
  handles_ = std::make_unique<Handles>();
}

HttpClient::~HttpClient() = default;

HttpOutcome HttpClient::post_form(const std::string& url, const std::string& body) {
  return perform(url, {"Content-Type: application/x-www-form-urlencoded"}, &body);
}

HttpOutcome HttpClient::get_with_bearer(const std::string& url, const std::string& token) {
  return perform(url, {"Authorization: Bearer " + token}, nullptr);
}

HttpOutcome HttpClient::perform(const std::string& url, const std::vector<std::string>& headers,
                                const std::string* body) {
  HttpOutcome outcome;
  CURL* easy = handles_->easy;
  CURLM* multi = handles_->multi;
  if (easy == nullptr || multi == nullptr) {
    outcome.error = "the HTTP client could not be created";
    return outcome;
  }
  curl_easy_reset(easy);
  Transfer transfer;
  transfer.max_body = limits_.max_body_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};
  HeaderList header_list;
  for (const auto& header : headers) {
    curl_slist* grown = curl_slist_append(header_list.list, header.c_str());
    if (grown == nullptr) {
      outcome.error = "out of memory";
      return outcome;
    }
    header_list.list = grown;
  }
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.total.count()));
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list.list);
  if (body != nullptr) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body->c_str());
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }

  if (CURLMcode added = curl_multi_add_handle(multi, easy); added != CURLM_OK) {
    outcome.error = curl_multi_strerror(added);
    return outcome;
  }
  bool finished = false;
  CURLcode result = CURLE_OK;
  std::string multi_error;
  for (;;) {
    int running = 0;
    if (CURLMcode step = curl_multi_perform(multi, &running); step != CURLM_OK) {
      multi_error = curl_multi_strerror(step);
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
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
    curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
  }
  curl_multi_remove_handle(multi, easy);

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  outcome.status = status;
  if (finished && result == CURLE_OK) {
    outcome.kind = HttpOutcome::Kind::kAnswered;
    outcome.body = std::move(transfer.body);
    return outcome;
  }
  outcome.kind = status != 0 ? HttpOutcome::Kind::kBodyFailed : HttpOutcome::Kind::kRequestFailed;
  if (transfer.too_big) {
    outcome.error = "the answer body is larger than " + std::to_string(limits_.max_body_bytes) + " bytes";
  } else if (!multi_error.empty()) {
    outcome.error = multi_error;
  } else if (error_buffer[0] != '\0') {
    outcome.error = error_buffer;
  } else {
    outcome.error = curl_easy_strerror(result);
  }
  return outcome;
}

}  // namespace shell
