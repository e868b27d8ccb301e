#pragma once
// The self-updater: holds the update settings of the configuration (the
// "updater" entry of the plugin settings) and the running version.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/context.hpp"
#include "shell/plugins/plugin.hpp"

namespace shell {

struct UpdaterSettings {
  bool dialog = false;
  std::vector<Url> endpoints;
  std::string pubkey;  // Base64 of a minisign public-key file
};

// Reads the "updater" entry: `dialog` boolean, `endpoints` array of http(s)
// URLs (at least one), `pubkey` non-empty text.
Result<UpdaterSettings> parse_updater_settings(const nlohmann::ordered_json& entry);

class UpdaterPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "updater"; }
  Status initialize(App& app) override;

  [[nodiscard]] const UpdaterSettings& settings() const { return settings_; }
  [[nodiscard]] const SemVer& current_version() const { return current_version_; }

 private:
  UpdaterSettings settings_;
  SemVer current_version_;
};

}  // namespace shell
