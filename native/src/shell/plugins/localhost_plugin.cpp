/*
 * Serves the application's embedded pages from a local HTTP server for as long as the plugin
 * lives. Initialising builds the server, starts it, then holds the same port number on the IPv6
 * loopback, and only after both succeed hands the application the token and origin for the asset
 * protocol. The order matters, since the hold and the origin are built from the port the server
 * reports once started.
 */
#include "shell/plugins/localhost_plugin.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "shell/app.hpp"

namespace shell {

LocalhostPlugin::LocalhostPlugin(std::uint16_t port, std::optional<std::string> host)
    : port_(port), host_(host.value_or("localhost")) {}

LocalhostPlugin::~LocalhostPlugin() {
  // server_ is null when initialize never got as far as making it.
  if (server_) server_->stop();
}

Status LocalhostPlugin::initialize(App& app) {
  // The asset protocol gets a fresh token each run; the web view learns it
  // through the application, never through a page.
  std::optional<AssetProtocolSettings> asset_protocol;
  if (app.context().config.security.asset_protocol.enabled) {
    auto token = make_asset_token();
    if (!token) return fail(token.error());
    // A scope folder of the app's own data dir (the playlist copies) may not
    // exist before the first copy; it is made now so that the scope holds it.
    for (const auto& folder : app.asset_scope_folders()) {
      // The paths are compared component by component, so only folders strictly below the data dir
      // are made: with data dir /d/app, /d/app/covers is made, while /d/app itself and /d/apples
      // are skipped.
      const auto [data_end, folder_end] =
          std::mismatch(app.data_dir().begin(), app.data_dir().end(), folder.begin(), folder.end());
      if (data_end != app.data_dir().end() || folder_end == folder.end()) continue;
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
    }
    asset_protocol = AssetProtocolSettings{AssetScope::from_folders(app.asset_scope_folders()), token.value(), host_};
  }
  server_ = std::make_unique<LocalServer>(app.assets(), app.context().config.security.csp, asset_protocol);
  if (auto status = server_->start(port_); !status) {
    return fail("cannot serve on " + host_ + ":" + std::to_string(port_) + ": " + status.error());
  }
  port_ = server_->port();
  auto hold = hold_ipv6_loopback_port(port_);
  if (!hold) {
    // The server is already running here, so it is stopped before the failure is returned.
    server_->stop();
    return fail("cannot serve on " + host_ + ":" + std::to_string(port_) + ": " + hold.error());
  }
  ipv6_hold_ = std::move(hold).value();
  if (asset_protocol) {
    app.set_asset_access(
        AssetAccess{std::move(asset_protocol->token), port_, "http://" + host_ + ":" + std::to_string(port_)});
  }
  return Unit{};
}

Result<UniqueFd> hold_ipv6_loopback_port(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    if (errno == EAFNOSUPPORT) return UniqueFd{};
    return fail(std::string("IPv6 socket: ") + std::strerror(errno));
  }
  const int one = 1;
  ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  address.sin6_addr = in6addr_loopback;
  // A port already in use (EADDRINUSE) is not among the tolerated errors, so it reaches the
  // failure below and makes initialize fail.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EADDRNOTAVAIL || errno == EAFNOSUPPORT) return UniqueFd{};
    return fail("[::1]:" + std::to_string(port) + ": " + std::strerror(errno));
  }
  return fd;
}

}  // namespace shell
