/*
 * Builds the context the shell starts from: it fills a configuration from compile-time constants,
 * then joins it with the assets, the parsed version, the permission data and the window icon. The
 * local-services constants can change two things on the way, the frame sources of the
 * content-security policy and the updater's endpoint. The development URL, the version and the
 * permission data can each fail; the first failure is returned and the half-built context dropped.
 */
#include "app/app_context.hpp"

#include <memory>
#include <string>
#include <utility>

#include "app/permission_data.hpp"
#include "app_settings.hpp"
#include "content_security_policy.hpp"
#include "local_services_settings.hpp"
#include "window_icon.hpp"

namespace app {

// Inserts the source before the ';' that closes the directive, with a leading space: adding blob:
// to "frame-src 'self'; img-src *" gives "frame-src 'self' blob:; img-src *". A directive with no
// closing ';' is extended at the end of the text, and a policy without frame-src stays as it is.
void admit_frame_source(std::string& policy, const std::string& source) {
  const auto directive = policy.find("frame-src ");
  if (directive == std::string::npos) return;
  const auto end = policy.find(';', directive);
  policy.insert(end == std::string::npos ? policy.size() : end, " " + source);
}

shell::Result<shell::AppContext> build_app_context(shell::AssetRecord assets) {
  shell::AppConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(app_config::kIdentifier);
  config.security.csp = std::string(app_config::kContentSecurityPolicy);
  // Builds against the local services frame their video embed stand-ins.
  for (const std::string_view source : local_services::kFrameSources) {
    admit_frame_source(config.security.csp, std::string(source));
  }
  config.security.dev_csp = std::nullopt;
  config.security.freeze_prototype = false;
  config.security.dangerous_disable_asset_csp_modification = false;
  config.security.isolation_pattern = false;

  config.security.asset_protocol.enabled = true;
  // The playlist folders hold the copies of the user's files; they are named
  // on their own so that they stay in the scope when the data dir lies
  // outside the home folder (XDG_DATA_HOME elsewhere).
  config.security.asset_protocol.scope = {"$HOME/**",     "$AUDIO/**",   "$DOWNLOAD/**",
                                          "$DOCUMENT/**", "$DESKTOP/**", "$APPDATA/playlists/**"};

  auto dev_url = shell::parse_url(kDevUrl);
  if (!dev_url) return shell::fail(dev_url.error());
  config.dev_url = std::move(dev_url).value();
  config.frontend_dist = std::filesystem::path(kFrontendDist);

  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};

  nlohmann::ordered_json updater = nlohmann::ordered_json::object();
  updater["dialog"] = false;
  // A non-empty local-services endpoint replaces the released one; the two are never listed
  // together.
  const std::string_view endpoint =
      local_services::kUpdateEndpoint.empty() ? app_config::kUpdateEndpoint : local_services::kUpdateEndpoint;
  updater["endpoints"] = nlohmann::ordered_json::array({std::string(endpoint)});
  updater["pubkey"] = std::string(app_config::kUpdaterPublicKey);
  config.plugins["updater"] = std::move(updater);
  config.with_global_api = false;

  shell::AppContext context;
  // config is moved from here, so every setting has to be filled in above this line.
  context.config = std::move(config);
  context.assets = std::make_unique<shell::Assets>(assets);

  auto version = shell::parse_semver(kVersion);
  if (!version) return shell::fail(version.error());
  context.package_info.name = std::string(kProductName);
  context.package_info.version = std::move(version).value();
  context.package_info.authors = kAuthors;
  context.package_info.description = kDescription;
  context.package_info.crate_name = kPackageName;

  auto permissions = build_permission_data();
  if (!permissions) return shell::fail(permissions.error());
  context.permissions = std::make_shared<const shell::PermissionData>(std::move(permissions).value());

  context.default_window_icon =
      shell::Icon{app_config::kWindowIconRgba, app_config::kWindowIconSize, app_config::kWindowIconSize};
  return context;
}

// A failure travels back in the Result, so whoever collects it must check before taking the value.
shell::Result<shell::AppContext> context_thread_entry(shell::AssetRecord assets) {
  return build_app_context(assets);
}

}  // namespace app
