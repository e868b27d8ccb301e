#pragma once
// The self-updater: holds the update settings of the configuration (the
// "updater" entry of the plugin settings) and the running version.
#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/context.hpp"
#include "shell/plugins/plugin.hpp"
#include "shell/plugins/updater/updater.hpp"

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
  // Test runs of the program: the updater may reach loopback hosts only.
  void set_loopback_only(bool loopback_only) { loopback_only_ = loopback_only; }
  [[nodiscard]] bool loopback_only() const { return loopback_only_; }

 private:
  UpdaterSettings settings_;
  SemVer current_version_;
  std::atomic<bool> loopback_only_{false};
};

// Makes an updater from the application: the plugin's endpoints and key, the
// running version, the folder the program runs from, and the application's
// end as the signal to stop.
Result<updater::Updater> make_updater(App& app);

}  // namespace shell
