/*
 * Turns the "updater" entry of the plugin configuration into checked settings, and those settings
 * into a ready updater. `initialize` has to succeed first: it stores the settings and the running
 * version in the plugin, and `make_updater` later looks the plugin up in the application and
 * copies them into the updater's options. The folder of the running executable serves both steps,
 * as the place to clear of leftovers at the start and as the updater's `app_dir`.
 */
#include "shell/plugins/updater_plugin.hpp"

#include <cstdlib>

#include "shell/app.hpp"
#include "shell/logging.hpp"
#include "shell/plugins/updater/install.hpp"

namespace shell {

// Checks the fields in turn and gives up at the first bad one, so a caller gets either complete
// settings or one error text. Endpoints keep their configured order, and keys other than the three
// read here are ignored.
Result<UpdaterSettings> parse_updater_settings(const nlohmann::ordered_json& entry) {
  if (!entry.is_object()) return fail("updater settings: not an object");
  UpdaterSettings settings;
  // An absent `dialog` keeps the default of false, but one that is present with another type, null
  // included, is an error.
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
  // Assigned only after the whole entry has parsed, so a failure above leaves the plugin's
  // settings at their defaults.
  settings_ = std::move(settings).value();
#ifdef PAVIX_TEST_HOOKS
  // Test builds only: a stand-in update host and a key made by the test.
  if (const char* endpoint = std::getenv("PAVIX_TEST_UPDATE_ENDPOINT"); endpoint != nullptr && *endpoint != '\0') {
    auto url = parse_url(endpoint);
    if (!url) return fail("updater settings: " + url.error());
    settings_.endpoints = {std::move(url).value()};
  }
  if (const char* pubkey = std::getenv("PAVIX_TEST_UPDATE_PUBKEY"); pubkey != nullptr && *pubkey != '\0') {
    settings_.pubkey = pubkey;
  }
#endif
  current_version_ = app.context().package_info.version;
  // An install cut short by a crash may have left up to a whole release
  // beside the program's folder; it goes at the next start, off the loop.
  if (app.process_image()) {
    // The task owns a copy of the folder path and captures nothing of `app`, because it may run
    // after this method has returned.
    app.spawn([app_dir = app.process_image()->executable.parent_path()] {
      auto removed = updater::remove_staging_leftovers(app_dir);
      const auto log = logging::get("pavix_shell::updater");
      // A failed clean-up is only logged; the start goes on without it.
      if (!removed) return log->debug("no staging leftovers removed: {}", removed.error());
      for (const auto& name : removed.value()) log->info("removed {}, left by an install that did not finish", name);
    });
  }
  return Unit{};
}

Result<updater::Updater> make_updater(App& app) {
  const auto* plugin = app.plugin<UpdaterPlugin>();
  if (plugin == nullptr) return fail("the updater plugin is not registered");
  updater::UpdaterOptions options;
  for (const Url& endpoint : plugin->settings().endpoints) options.endpoints.push_back(endpoint.text());
  options.pubkey = plugin->settings().pubkey;
  options.current_version = plugin->current_version();
  if (app.process_image()) options.app_dir = app.process_image()->executable.parent_path();
  options.loopback_only = plugin->loopback_only();
  // Asks the runtime anew at each call, so it turns true as soon as `Runtime::stop` begins. It
  // holds a reference, so the runtime must outlive the updater.
  options.cancelled = [&runtime = app.runtime()] { return runtime.stopping(); };
  return updater::Updater::make(std::move(options));
}

}  // namespace shell
