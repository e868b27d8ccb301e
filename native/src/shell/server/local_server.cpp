#include "shell/server/local_server.hpp"

#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "shell/server/content_policy.hpp"
#include "shell/server/request_target.hpp"
#include "shell/ascii.hpp"

namespace shell {
namespace {
using shell::ascii::equals_ignore_case;

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The type of a body that carries a binary file signature.
std::optional<std::string_view> type_from_signature(std::string_view body) {
  struct Signature {
    std::string_view magic;
    std::string_view type;
  };
  static constexpr std::array<Signature, 5> kSignatures = {{
      {std::string_view("\x89PNG\r\n\x1a\n", 8), "image/png"},
      {std::string_view("\xFF\xD8\xFF", 3), "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {std::string_view("\x00\x00\x01\x00", 4), "image/x-icon"},
  }};
  for (const Signature& signature : kSignatures) {
    if (body.starts_with(signature.magic)) return signature.type;
  }
  if (body.size() >= 12 && body.starts_with("RIFF") && body.substr(8, 4) == "WEBP") {
    return "image/webp";
  }
  return std::nullopt;
}

// The type named by the extension of the requested path, else HTML.
std::string_view type_from_extension(std::string_view path) {
  struct Extension {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Extension, 5> kExtensions = {{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"txt", "text/plain"},
  }};
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) {
    for (const Extension& known : kExtensions) {
      if (equals_ignore_case(name.substr(dot + 1), known.extension)) return known.type;
    }
  }
  return "text/html";
}

// Why binding 127.0.0.1:`port` fails, found by trying it once more on a
// socket of our own (the server library does not say): "Address already in
// use" when another program holds the port.
std::string bind_failure(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::strerror(errno);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reason = "the server could not bind";
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) reason = std::strerror(errno);
  ::close(fd);
  return reason;
}

}  // namespace

HttpResponse answer_asset_request(const Assets& assets, std::string_view policy,
                                  std::string_view target) {
  const std::optional<RequestTarget> parsed = parse_request_target(target);
  std::string_view raw_path = parsed ? parsed->path : target;
  if (raw_path.ends_with('/')) raw_path.remove_suffix(1);
  std::string path = percent_decode_lossy(raw_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }

  const std::array<std::string, 4> candidates = {
      "/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  std::string_view key;
  for (const std::string& candidate : candidates) {
    if (assets.contains(candidate)) {
      key = candidate;
      break;
    }
  }

  HttpResponse response;
  std::optional<std::string> body = key.empty() ? std::nullopt : assets.get(key);
  if (!body) {
    // Only a table built without "/index.html", or a damaged entry.
    response.status = 500;
    response.content_type = "text/plain";
    return response;
  }
  response.body = std::move(*body);
  if (ends_with(key, ".html") && !policy.empty()) {
    const std::vector<std::string_view> hashes = assets.hashes_for_page(key);
    response.content_security_policy = page_policy(policy, response.body, hashes);
  }
  response.content_type = type_from_signature(response.body).value_or(type_from_extension(path));
  return response;
}

struct LocalServer::Impl {
  Impl(const Assets& served, std::string configured_policy, std::optional<AssetProtocolSettings> asset_settings)
      : assets(served), policy(std::move(configured_policy)), asset_protocol(std::move(asset_settings)) {}

  const Assets& assets;
  std::string policy;
  std::optional<AssetProtocolSettings> asset_protocol;
  // The pages' origin, the only one allowed to read asset answers; set when bound.
  std::string page_origin;
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> finished{false};
  std::uint16_t port = 0;

  // A request for the asset host. Only our web view's requests carry the
  // token (its web process adds it; pages never see it): any other client
  // on the machine, or a page in another browser, is refused before the
  // path is even looked at. Refusals of token-bearing requests name our
  // origin, so that the player's own fetch sees their status.
  void answer_asset(const httplib::Request& request, httplib::Response& response) const {
    const auto refuse = [&response](int status) {
      response.status = status;
      response.set_content("", "text/plain");
    };
    response.headers.clear();
    if (!asset_protocol ||
        !asset_token_matches(asset_protocol->token, request.get_header_value(std::string(kAssetTokenHeader).c_str()))) {
      return refuse(403);
    }
    // Requests of the web view's frames that say where they come from must
    // come from our pages.
    if (request.has_header("Origin") && request.get_header_value("Origin") != page_origin) return refuse(403);
    response.set_header("Access-Control-Allow-Origin", page_origin);
    response.set_header("X-Content-Type-Options", "nosniff");
    // No cached copy of a file outlives this answer: the web view's caches
    // are shared by every document it shows, frames of other origins too.
    response.set_header("Cache-Control", "no-store");
    if (request.method != "GET" && request.method != "HEAD") {
      response.set_header("Allow", "GET, HEAD");
      return refuse(405);
    }
    // Decoded, canonicalised and checked against the scope before any byte is read.
    auto opened = open_asset(asset_protocol->scope, request.target);
    if (!opened) return refuse(403);
    auto file = std::make_shared<const AssetFile>(std::move(opened).value());

    // With If-Range the client holds a validator we never sent: the whole file.
    std::optional<std::string> range;
    if (request.has_header("Range") && !request.has_header("If-Range")) range = request.get_header_value("Range");
    const RangePlan plan = plan_range(range, file->size);
    response.set_header("Accept-Ranges", "bytes");
    if (plan.kind == RangePlan::Kind::unsatisfiable) {
      response.set_header("Content-Range", "bytes */" + std::to_string(file->size));
      return refuse(416);
    }
    response.status = 200;
    if (plan.kind == RangePlan::Kind::partial) {
      response.status = 206;
      response.set_header("Content-Range", "bytes " + std::to_string(plan.first) + "-" +
                                               std::to_string(plan.first + plan.length - 1) + "/" +
                                               std::to_string(file->size));
    }
    const std::string type(asset_content_type(file->path.canonical.string()));
    if (plan.length == 0) {
      response.set_content("", type.c_str());
      return;
    }
    // Streamed from the open file, a bounded chunk at a time.
    const std::uint64_t start = plan.first;
    response.set_content_provider(
        static_cast<std::size_t>(plan.length), type,
        [file, start](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::array<char, 64 * 1024> chunk{};
          const ssize_t n = ::pread(file->fd.get(), chunk.data(), std::min(length, chunk.size()),
                                    static_cast<off_t>(start + offset));
          // A file cut short while it is sent ends the connection.
          if (n <= 0) return false;
          return sink.write(chunk.data(), static_cast<std::size_t>(n));
        });
  }

  // Every request of every method comes here with its raw target. (Another
  // host served on the same listener dispatches here, before the table.)
  void handle(const httplib::Request& request, httplib::Response& response) const {
    // The table's answers are whole bodies with status 200: drop any Range
    // so the library does not cut the body under that status. (The request
    // is the library's own mutable object, handed to hooks as const.)
    const_cast<httplib::Request&>(request).ranges.clear();
    if (is_asset_authority(request.get_header_value("Host"))) {
      answer_asset(request, response);
      return;
    }
    HttpResponse answer = answer_asset_request(assets, policy, request.target);
    response.status = answer.status;
    response.headers.clear();
    if (answer.content_security_policy) {
      response.set_header("Content-Security-Policy", *answer.content_security_policy);
    }
    // A body of known length given through a provider goes out as it is:
    // the library compresses plain bodies itself (per request, for clients
    // that accept Brotli or gzip), which would undo the point of a table
    // compressed once at build time.
    if (answer.body.empty()) {
      response.set_content("", answer.content_type.c_str());
      return;
    }
    auto body = std::make_shared<const std::string>(std::move(answer.body));
    response.set_content_provider(
        body->size(), answer.content_type,
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (offset >= body->size()) return false;
          return sink.write(body->data() + offset, std::min(length, body->size() - offset));
        });
  }
};

LocalServer::LocalServer(const Assets& assets, std::string policy, std::optional<AssetProtocolSettings> asset_protocol)
    : impl_(std::make_unique<Impl>(assets, std::move(policy), std::move(asset_protocol))) {}

LocalServer::~LocalServer() { stop(); }

Status LocalServer::start(std::uint16_t port) {
  if (impl_->thread.joinable()) return fail("the local server is already running");
  httplib::Server& server = impl_->server;
  Impl* impl = impl_.get();

  // The pre-routing hook sees every parsed request, whatever its method; the
  // error hook answers what the library refused before routing (an overlong
  // or unparsable request line, an unknown method), so that every request
  // gets a page.
  const httplib::Server::HandlerWithResponse answer =
      [impl](const httplib::Request& request, httplib::Response& response) {
        impl->handle(request, response);
        return httplib::Server::HandlerResponse::Handled;
      };
  server.set_pre_routing_handler(answer);
  server.set_error_handler(answer);
  // Address reuse for restarts, but never a shared port (no SO_REUSEPORT):
  // a second listener on our port must fail to bind.
  server.set_socket_options([](socket_t socket) {
    int on = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  // Headers and body go out in separate writes; without this, Nagle's
  // algorithm holds a small body back until the client's delayed ACK.
  server.set_tcp_nodelay(true);
  // The web UI never sends bodies; refuse large ones before they are read.
  server.set_payload_max_length(64 * 1024);
  server.set_keep_alive_max_count(1000);

  int bound = 0;
  if (port == 0) {
    bound = server.bind_to_any_port("127.0.0.1");
  } else {
    bound = server.bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (bound <= 0) return fail("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + bind_failure(port));
  impl_->port = static_cast<std::uint16_t>(bound);
  if (impl_->asset_protocol) impl_->page_origin = "http://" + impl_->asset_protocol->page_host + ":" + std::to_string(bound);
  impl_->finished = false;
  impl_->thread = std::thread([impl] {
    impl->server.listen_after_bind();
    impl->finished = true;
  });
  // stop() is only effective once the loop runs; wait for it (or its failure).
  while (!server.is_running() && !impl_->finished) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!server.is_running()) {
    impl_->thread.join();
    return fail("the local server could not start");
  }
  return Unit{};
}

void LocalServer::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

std::uint16_t LocalServer::port() const { return impl_->port; }

}  // namespace shell
