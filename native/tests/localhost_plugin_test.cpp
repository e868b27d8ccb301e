#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fake_backend.hpp"
#include "shell/builder.hpp"
#include "shell/plugins/localhost_plugin.hpp"
#include "shell/server/asset_scope.hpp"
#include "shell/unique_fd.hpp"

shell::AssetRecord fixture_asset_record();

namespace {

using test_support::FakeBackend;
using test_support::FakeBackendLog;
using test_support::ScratchDir;

shell::UniqueFd tcp_socket(int family) { return shell::UniqueFd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

sockaddr_in6 ipv6_loopback(std::uint16_t port) {
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  address.sin6_addr = in6addr_loopback;
  return address;
}

bool has_ipv6_loopback() {
  auto fd = tcp_socket(AF_INET6);
  const auto address = ipv6_loopback(0);
  return fd.valid() && ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

shell::Result<std::unique_ptr<shell::App>> build_with_server(std::uint16_t port, const ScratchDir& dir) {
  shell::AppContext context;
  context.config.identifier = "com.pavix.player";
  context.assets = std::make_unique<shell::Assets>(fixture_asset_record());
  shell::Builder builder;
  builder.plugin(std::make_unique<shell::LocalhostPlugin>(port));
  return builder.build(std::move(context),
                       std::make_unique<FakeBackend>(std::make_shared<FakeBackendLog>(), dir.path()));
}

// "localhost" resolves to ::1 as well: no other process may answer there.
TEST(LocalhostPlugin, HoldsTheIpv6LoopbackPortSoOnlyOurServerAnswers) {
  if (!has_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback";
  ScratchDir dir;
  auto app = build_with_server(0, dir);
  ASSERT_TRUE(app.ok()) << app.error();
  auto* plugin = app.value()->plugin<shell::LocalhostPlugin>();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->host(), "localhost");
  const auto address = ipv6_loopback(plugin->port());

  auto squatter = tcp_socket(AF_INET6);
  EXPECT_NE(::bind(squatter.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(errno, EADDRINUSE);

  // Held, not listened on: a client is refused at once and falls back to 127.0.0.1.
  auto client = tcp_socket(AF_INET6);
  EXPECT_NE(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(errno, ECONNREFUSED);

  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(plugin->port());
  v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto v4_client = tcp_socket(AF_INET);
  EXPECT_EQ(::connect(v4_client.get(), reinterpret_cast<const sockaddr*>(&v4), sizeof v4), 0);
}

TEST(LocalhostPlugin, PortTakenOnIpv6LoopbackFailsTheBuild) {
  if (!has_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback";
  ScratchDir dir;
  auto squatter = tcp_socket(AF_INET6);
  const int one = 1;
  ::setsockopt(squatter.get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  auto address = ipv6_loopback(0);
  ASSERT_EQ(::bind(squatter.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(squatter.get(), 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(squatter.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::uint16_t port = ntohs(address.sin6_port);

  auto app = build_with_server(port, dir);
  ASSERT_FALSE(app.ok()) << "a page served by another process on [::1] would reach window \"main\"";
  EXPECT_NE(app.error().find("[::1]:" + std::to_string(port)), std::string::npos) << app.error();
}

}  // namespace

namespace {

// The data dir lies outside the home folder (XDG_DATA_HOME elsewhere): the
// playlist folders are in the scope on their own, made before the first copy.
TEST(LocalhostPlugin, PlaylistFoldersOfTheDataDirAreInTheAssetScope) {
  ScratchDir dir;
  shell::AppContext context;
  context.config.identifier = "com.pavix.player";
  context.config.security.asset_protocol.enabled = true;
  context.config.security.asset_protocol.scope = {"$HOME/**", "$APPDATA/playlists/**"};
  context.assets = std::make_unique<shell::Assets>(fixture_asset_record());
  shell::Builder builder;
  builder.plugin(std::make_unique<shell::LocalhostPlugin>(0));
  auto app = builder.build(std::move(context), std::make_unique<FakeBackend>(std::make_shared<FakeBackendLog>(), dir.path()));
  ASSERT_TRUE(app.ok()) << app.error();

  const auto playlists = dir.path() / "data" / "com.pavix.player" / "playlists";
  EXPECT_TRUE(std::filesystem::is_directory(playlists));
  std::filesystem::create_directories(playlists / "p1");
  std::ofstream(playlists / "p1" / "a.mp3") << "ID3";
  std::ofstream(dir.path() / "data" / "com.pavix.player" / "other.mp3") << "ID3";
  const auto scope = shell::AssetScope::from_folders(app.value()->asset_scope_folders());
  EXPECT_TRUE(shell::check_asset_path(scope, (playlists / "p1" / "a.mp3").string()).ok());
  // The rest of the data dir stays outside.
  EXPECT_FALSE(shell::check_asset_path(scope, (dir.path() / "data" / "com.pavix.player" / "other.mp3").string()).ok());
}

}  // namespace
