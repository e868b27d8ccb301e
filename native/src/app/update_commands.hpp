#pragma once
// `check_for_updates` and `download_and_install_update`: thin layers over the
// shell's self-updater, each run as its own task on the shell's runtime.
#include <optional>

#include <nlohmann/json.hpp>

#include "shell/ipc/ipc.hpp"
#include "shell/plugins/updater/updater.hpp"

namespace shell {
class App;
}

namespace app {

// {"available":false}, or {"available":true,"body":notes|null,
// "currentVersion":...,"version":...}: the members in key order.
nlohmann::ordered_json update_check_result(const std::optional<shell::updater::Update>& update);

// Answers the check's result or "Updater unavailable: …" / "Update check
// failed: …".
void check_for_updates(shell::App& app, const shell::Responder& responder);

// A fresh check, then download, verify and install, then a restart; never
// answered on success. Errors: "Updater unavailable: …", "Update check
// failed: …", "Already up to date", "Install failed: …". Unanswered when the
// application ends first.
void download_and_install_update(shell::App& app, const shell::Responder& responder);

}  // namespace app
