/*
 * Runs the local HTTP server for the embedded web UI: initialize creates it from the app's assets
 * and starts it, and the destructor stops it if it was created.
 */
#include "shell/localhost_plugin.hpp"

#include "shell/app.hpp"

namespace shell {

LocalhostPlugin::LocalhostPlugin(std::uint16_t port, std::optional<std::string> host)
    : port_(port), host_(host.value_or("localhost")) {}

LocalhostPlugin::~LocalhostPlugin() {
  if (server_) server_->stop();
}

Status LocalhostPlugin::initialize(App& app) {
  server_ = std::make_unique<LocalServer>(app.assets(), app.context().config.security.csp);
  if (auto status = server_->start(port_); !status) {
    return fail("cannot serve on " + host_ + ":" + std::to_string(port_) + ": " + status.error());
  }
  // From here on port() gives the port the server itself reports.
  port_ = server_->port();
  return Unit{};
}

}  // namespace shell
