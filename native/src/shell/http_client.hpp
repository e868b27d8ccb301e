#pragma once
// A small bounded HTTP client over libcurl (TLS, HTTP/2, the system's proxy
// settings): one handle reused for the requests of one exchange, so that they
// share connections. Every request has a connect limit, a total limit and a
// cap on the answer body, and can be abandoned at once from outside.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {

struct HttpLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds total{30'000};
  std::size_t max_body_bytes = 1024 * 1024;
};

struct HttpOutcome {
  enum class Kind {
    kAnswered,       // a whole answer: `status` and `body`
    kRequestFailed,  // no answer head arrived: `error`
    kBodyFailed,     // the head arrived, the body could not be read whole: `error`
    kCancelled,      // given up because `cancelled` said so
  };
  Kind kind = Kind::kRequestFailed;
  long status = 0;
  std::string body;
  std::string error;
};

class HttpClient {
 public:
  // `cancelled` is asked a few times a second while a request waits.
  explicit HttpClient(HttpLimits limits = {}, std::function<bool()> cancelled = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // POST with an application/x-www-form-urlencoded body given ready-made.
  HttpOutcome post_form(const std::string& url, const std::string& body);
  // GET with "Authorization: Bearer {token}".
  HttpOutcome get_with_bearer(const std::string& url, const std::string& token);

 private:
  HttpOutcome perform(const std::string& url, const std::vector<std::string>& headers, const std::string* body);

  struct Handles;
  std::unique_ptr<Handles> handles_;
  HttpLimits limits_;
  std::function<bool()> cancelled_;
};

}  // namespace shell
