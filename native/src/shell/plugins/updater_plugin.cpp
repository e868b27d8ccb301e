#include "shell/plugins/updater_plugin.hpp"

#include "shell/app.hpp"

namespace shell {

Result<UpdaterSettings> parse_updater_settings(const nlohmann::ordered_json& entry) {
  if (!entry.is_object()) return fail("updater settings: not an object");
  UpdaterSettings settings;
  if (const auto dialog = entry.find("dialog"); dialog != entry.end()) {
    if (!dialog->is_boolean()) return fail("updater settings: `dialog` is not a boolean");
    settings.dialog = dialog->get<bool>();
  }
  const auto endpoints = entry.find("endpoints");
  if (endpoints == entry.end() || !endpoints->is_array() || endpoints->empty()) {
    return fail("updater settings: `endpoints` must be a non-empty array");
  }
  for (const auto& endpoint : *endpoints) {
    if (!endpoint.is_string()) return fail("updater settings: an endpoint is not a text");
    auto url = parse_url(endpoint.get<std::string>());
    if (!url) return fail("updater settings: " + url.error());
    if (url.value().scheme != "https" && url.value().scheme != "http") {
      return fail("updater settings: an endpoint is not an http(s) URL");
    }
    settings.endpoints.push_back(std::move(url).value());
  }
  const auto pubkey = entry.find("pubkey");
  if (pubkey == entry.end() || !pubkey->is_string() || pubkey->get<std::string>().empty()) {
    return fail("updater settings: `pubkey` must be a non-empty text");
  }
  settings.pubkey = pubkey->get<std::string>();
  return settings;
}

Status UpdaterPlugin::initialize(App& app) {
  const auto& plugins = app.context().config.plugins;
  const auto entry = plugins.find("updater");
  if (entry == plugins.end()) return fail("no updater settings in the configuration");
  auto settings = parse_updater_settings(*entry);
  if (!settings) return fail(settings.error());
  settings_ = std::move(settings).value();
  current_version_ = app.context().package_info.version;
  return Unit{};
}

}  // namespace shell
