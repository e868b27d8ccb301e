#pragma once
// The application context: everything the shell needs before it can build the
// application. The program fills it once at start-up; the shell only reads it.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/server/assets.hpp"
#include "shell/result.hpp"

namespace shell {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build_metadata;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" with no leading zeros in the numbers.
Result<SemVer> parse_semver(std::string_view text);
std::string to_string(const SemVer& version);
// Semantic-version precedence: the numbers numerically, a pre-release below
// its release, pre-release identifiers one by one (numeric ones numerically
// and below alphanumeric ones, a shorter list below a longer one); build
// metadata is ignored.
std::strong_ordering precedence(const SemVer& a, const SemVer& b);

// An absolute URL of the form scheme://host[:port][/path...].
struct Url {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;  // "/" when the text has none

  [[nodiscard]] std::string text() const;
};

Result<Url> parse_url(std::string_view text);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view crate_name;
};

struct AssetProtocolConfig {
  bool enabled = false;
  // Globs such as "$HOME/**"; the shell resolves the folder variables at start.
  std::vector<std::string> scope;
};

struct SecurityConfig {
  std::string csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  AssetProtocolConfig asset_protocol;
  // No isolation frame between the pages and the IPC bridge.
  bool isolation_pattern = false;
};

struct BundleConfig {
  std::vector<std::filesystem::path> icons;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  SecurityConfig security;
  bool with_global_api = false;
  std::optional<Url> dev_url;
  std::filesystem::path frontend_dist;
  BundleConfig bundle;
  // Per-plugin settings by plugin name ("updater"); a JSON object.
  nlohmann::ordered_json plugins = nlohmann::ordered_json::object();
};

// Raw RGBA pixels, rows top to bottom; the bytes are static and only lent.
struct Icon {
  std::span<const unsigned char> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Permission manifests and the resolved capability (shell/permissions.hpp).
struct PermissionData;

struct AppContext {
  AppConfig config;
  std::unique_ptr<Assets> assets;
  PackageInfo package_info;
  std::shared_ptr<const PermissionData> permissions;  // read-only once built
  Icon default_window_icon;
};

// The folders the asset-scope variables stand for; absent when the platform
// does not know one (its globs then admit nothing).
struct ScopeFolders {
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> audio;
  std::optional<std::filesystem::path> download;
  std::optional<std::filesystem::path> document;
  std::optional<std::filesystem::path> desktop;
  std::optional<std::filesystem::path> app_data;  // the app's own data dir
};

// The folders admitted by scope globs of the form "$VAR/**" or
// "$VAR/sub/folder/**" ("$HOME", "$AUDIO", "$DOWNLOAD", "$DOCUMENT",
// "$DESKTOP", "$APPDATA"), in glob order. The sub-folder is plain names
// only (no ".", "..", empty piece or glob character). A glob of any other
// form, or whose folder is unknown, is dropped: it never widens the scope.
std::vector<std::filesystem::path> resolve_scope_folders(std::span<const std::string> globs,
                                                         const ScopeFolders& folders);

}  // namespace shell
