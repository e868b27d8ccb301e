#pragma once
// One bounded HTTP GET with libcurl for the self-updater: the body is kept in
// memory up to a cap, a connection must open within a time limit, the
// transfer may not stall and must end by a deadline, redirects are followed
// only as far and where the caller allows, and the caller can stop it at any
// time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"
#include "shell/result.hpp"

namespace shell::updater {

struct GetOptions {
  std::string accept;
  std::string user_agent;
  std::size_t max_bytes = 0;
  std::chrono::seconds connect_timeout{15};
  // The transfer fails when fewer than `stall_bytes` arrive in `stall_time`.
  std::chrono::seconds stall_time{30};
  long stall_bytes = 1;
  // The whole request, redirects included, fails when it has not ended by then.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Redirects followed at most; one more fails the request.
  int max_redirects = 0;
  // Where a redirect from `from` may lead: the target's URL, or why not.
  std::function<Result<Url>(const Url& from, std::string_view to)> check_redirect;
  // Asked while the transfer runs (at least once a second); true stops it.
  std::function<bool()> cancelled;
  // Each chunk of the body as it arrives, with the announced length if any.
  std::function<void(std::size_t chunk, std::optional<std::uint64_t> content_length)> on_chunk;
};

struct GetResponse {
  long status = 0;
  std::vector<unsigned char> body;
};

// Fails on no answer, a body over the cap (a Content-Length over it fails
// before the body is read), a stall, the deadline, a redirect too many or to
// a refused address, or cancellation; any other status is an answer.
Result<GetResponse> http_get(const Url& url, const GetOptions& options);

}  // namespace shell::updater
