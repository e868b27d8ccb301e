/*
 * Puts the shell's updater behind two page commands. Both build an updater from the app and run a
 * check; one then answers with the outcome as JSON, the other installs what was found and restarts
 * the program. A failed step reaches the page as a rejection whose prefix names that step, and
 * once the runtime is stopping the commands return without answering.
 */
#include "app/update_commands.hpp"

#include "shell/app.hpp"
#include "shell/plugins/updater_plugin.hpp"

namespace app {

nlohmann::ordered_json update_check_result(const std::optional<shell::updater::Update>& update) {
  nlohmann::ordered_json result = nlohmann::ordered_json::object();
  result["available"] = update.has_value();
  if (!update) return result;
  result["body"] = update->body ? nlohmann::ordered_json(*update->body) : nlohmann::ordered_json(nullptr);
  result["currentVersion"] = update->current_version;
  result["version"] = update->version;
  return result;
}

void check_for_updates(shell::App& app, const shell::Responder& responder) {
  auto updater = shell::make_updater(app);
  if (!updater) return responder.reject("Updater unavailable: " + updater.error());
  auto update = updater.value().check();
  // Tested before the error, so that a check ended by shutdown is not reported as a failed one.
  if (app.runtime().stopping()) return;
  if (!update) return responder.reject("Update check failed: " + update.error());
  responder.resolve(update_check_result(update.value()));
}

void download_and_install_update(shell::App& app, const shell::Responder& responder) {
  auto updater = shell::make_updater(app);
  if (!updater) return responder.reject("Updater unavailable: " + updater.error());
  auto update = updater.value().check();
  if (app.runtime().stopping()) return;
  if (!update) return responder.reject("Update check failed: " + update.error());
  if (!update.value()) return responder.reject("Already up to date");
  // Both callbacks do nothing: the page hears nothing of the download's progress.
  const auto installed = updater.value().download_and_install(
      *update.value(), [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  if (app.runtime().stopping()) return;
  if (!installed) return responder.reject("Install failed: " + installed.error());
  // The page's call stays pending until the process ends with the restart.
  app.keep_unanswered(responder);
  app.restart();
}

}  // namespace app
