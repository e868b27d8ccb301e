#pragma once
// The one HTTP client of the shell, over libcurl (TLS, HTTP/2, the system's
// proxy settings; loopback is never proxied): one handle reused for the
// requests of one exchange, so that they share connections. Every request has
// a connect limit and a cap on the answer body, and can be abandoned at once
// from outside; a request may also have a time limit per hop, a stall limit,
// a deadline for the whole of it, and redirects followed one hop at a time,
// each target checked by the caller's rule.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace shell {

struct HttpOptions {
  std::chrono::milliseconds connect{10'000};
  // Each hop of a request fails when it has not ended within this; zero: no limit.
  std::chrono::milliseconds total{30'000};
  // A body over this fails the request; an announced length over it fails
  // it before the body is read.
  std::size_t max_body_bytes = 1024 * 1024;
  // A transfer fails when fewer than `stall_bytes` arrive in `stall_time`;
  // zero: no stall limit.
  std::chrono::seconds stall_time{0};
  long stall_bytes = 1;
  // Every request of the client, redirects included, fails with "no answer
  // in the time allowed" when it has not ended by then.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Redirects followed at most per request; one more fails it. Zero: a
  // redirect is an answer like any other.
  int max_redirects = 0;
  // Where a redirect from `from` may lead: the address to follow, or why not.
  std::function<Result<std::string>(std::string_view from, std::string_view to)> check_redirect;
  // Sent as User-Agent when not empty.
  std::string user_agent;
};

struct HttpOutcome {
  enum class Kind {
    kAnswered,       // a whole answer: `status` and `body`
    kRequestFailed,  // no answer head arrived: `error`
    kBodyFailed,     // the head arrived, the body could not be read whole: `error`
    kCancelled,      // given up because `cancelled` said so
  };
  Kind kind = Kind::kRequestFailed;
  // The address last asked: the request's own, or where its redirects led.
  std::string address;
  long status = 0;
  std::string body;
  std::string error;
};

// Each chunk of a body as it arrives, with the announced length if any.
using HttpChunkCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> content_length)>;

class HttpClient {
 public:
  // `cancelled` is asked a few times a second while a request waits.
  explicit HttpClient(HttpOptions options = {}, std::function<bool()> cancelled = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // POST with an application/x-www-form-urlencoded body given ready-made.
  HttpOutcome post_form(const std::string& url, const std::string& body);
  // GET with "Authorization: Bearer {token}".
  HttpOutcome get_with_bearer(const std::string& url, const std::string& token);
  // GET with the given header lines.
  HttpOutcome get(const std::string& url, const std::vector<std::string>& headers,
                  const HttpChunkCallback& on_chunk = {});

 private:
  struct Request;
  HttpOutcome perform(const Request& request);
  HttpOutcome perform_hop(const std::string& url, const Request& request);

  struct Handles;
  std::unique_ptr<Handles> handles_;
  HttpOptions options_;
  std::function<bool()> cancelled_;
};

}  // namespace shell
