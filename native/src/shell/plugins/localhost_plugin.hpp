#pragma once
// Serves the embedded web UI to the main window from the local HTTP server.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/server/local_server.hpp"
#include "shell/plugins/plugin.hpp"
#include "shell/unique_fd.hpp"

namespace shell {

class LocalhostPlugin final : public Plugin {
 public:
  // The server always binds loopback; `host` is only the name pages use.
  explicit LocalhostPlugin(std::uint16_t port, std::optional<std::string> host = std::nullopt);
  ~LocalhostPlugin() override;

  [[nodiscard]] std::string_view name() const override { return "localhost"; }
  // Starts the server on 127.0.0.1 and holds the same port on the IPv6
  // loopback without listening there. "localhost" also resolves to ::1, which
  // the web view tries first: held this way, ::1 refuses at once and the web
  // view falls back to our server, and no other process can take the port
  // there and serve window "main" its own page. Either port being taken fails
  // the build. With the asset protocol on, the server also answers it and the
  // application learns how its web views reach it.
  Status initialize(App& app) override;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const std::string& host() const { return host_; }

 private:
  std::uint16_t port_;
  std::string host_;
  std::unique_ptr<LocalServer> server_;
  UniqueFd ipv6_hold_;
};

// Binds, without listening, a TCP socket on [::1]:`port`. Nothing (an
// invalid descriptor) when the system has no IPv6 loopback.
Result<UniqueFd> hold_ipv6_loopback_port(std::uint16_t port);

}  // namespace shell
