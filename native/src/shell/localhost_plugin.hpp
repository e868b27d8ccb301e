#pragma once
// Serves the embedded web UI to the main window from the local HTTP server.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/local_server.hpp"
#include "shell/plugin.hpp"

namespace shell {

class LocalhostPlugin final : public Plugin {
 public:
  // The server always binds loopback; `host` is only the name pages use.
  explicit LocalhostPlugin(std::uint16_t port, std::optional<std::string> host = std::nullopt);
  ~LocalhostPlugin() override;

  [[nodiscard]] std::string_view name() const override { return "localhost"; }
  // Starts the server; a port that cannot be bound fails the build, so the
  // window never loads a page some other process serves on that port.
  Status initialize(App& app) override;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] const std::string& host() const { return host_; }

 private:
  std::uint16_t port_;
  std::string host_;
  std::unique_ptr<LocalServer> server_;
};

}  // namespace shell
