#pragma once
// The local HTTP server on loopback that serves the embedded web UI to the
// main window, and the asset protocol to its web view.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/server/asset_protocol.hpp"
#include "shell/server/assets.hpp"
#include "shell/result.hpp"

namespace shell {

struct HttpResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::optional<std::string> content_security_policy;
};

// Answers one request target ("/privacy/?x=1") from the embedded assets.
// `policy` is the configured content-security policy ("" when none).
HttpResponse answer_asset_request(const Assets& assets, std::string_view policy,
                                  std::string_view target);

class LocalServer {
 public:
  // Without asset-protocol settings, every request for the asset host is refused.
  LocalServer(const Assets& assets, std::string policy,
              std::optional<AssetProtocolSettings> asset_protocol = std::nullopt);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Binds 127.0.0.1:`port` (0 picks a free port) and serves on its own thread.
  Status start(std::uint16_t port);
  void stop();
  [[nodiscard]] std::uint16_t port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
