#pragma once
// The shell's own commands that the web UI calls ("plugin:event|listen",
// "plugin:window|start_dragging", "plugin:dialog|open", "plugin:shell|open",
// "plugin:app|version", ...). Calls reach them only after the permission check.
#include <string_view>

#include "shell/ipc/ipc.hpp"

namespace shell {

class App;

// Runs `call` when it names one of the commands implemented here (it is then
// answered now or later) and returns true; false for any other name.
bool run_shell_command(App& app, Invoke& call);

// Whether the opener may hand `url` to the system: only absolute http(s)
// URLs and mailto: addresses, without spaces or control characters.
bool is_openable_url(std::string_view url);

}  // namespace shell
