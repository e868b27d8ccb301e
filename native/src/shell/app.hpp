#pragma once
// A built application: its context, plugins, windows and the event loop.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/server/asset_protocol.hpp"
#include "shell/context.hpp"
#include "shell/ipc/events.hpp"
#include "shell/ipc/ipc.hpp"
#include "shell/plugins/plugin.hpp"
#include "shell/process.hpp"
#include "shell/result.hpp"
#include "shell/runtime.hpp"
#include "shell/web_process_deaths.hpp"
#include "shell/webview_backend.hpp"
#include "shell/window.hpp"

namespace shell {

// Threads of the asynchronous runtime.
inline constexpr std::size_t kRuntimeThreads = 4;

// A window's web process ended unasked, and what the shell did about it.
struct WebProcessEnded {
  std::string window_label;
  WebProcessEnd end = WebProcessEnd::crashed;
  // The page was loaded again (false), or the error view is shown (true).
  bool gave_up = false;
};

// The setup hook: stateless, run once when the event loop is ready.
using SetupHook = Status (*)(App& app);

class App {
 public:
  App(AppContext context, std::unique_ptr<WebviewBackend> backend, std::vector<std::unique_ptr<Plugin>> plugins,
      SetupHook setup, InvokeHandler invoke_handler);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  [[nodiscard]] const AppContext& context() const { return context_; }
  [[nodiscard]] const Assets& assets() const { return *context_.assets; }
  [[nodiscard]] WebviewBackend& backend() { return *backend_; }
  // $XDG_DATA_HOME/<identifier>, and its "logs" folder.
  [[nodiscard]] const std::filesystem::path& data_dir() const { return data_dir_; }
  [[nodiscard]] std::filesystem::path log_dir() const { return data_dir_ / "logs"; }
  // The folders the asset-scope globs admit, resolved at start.
  [[nodiscard]] const std::vector<std::filesystem::path>& asset_scope_folders() const { return asset_scope_folders_; }
  // How web views made from now on reach the asset protocol (set by the
  // plugin that serves it); without it their asset requests fail.
  void set_asset_access(AssetAccess access) { asset_access_ = std::move(access); }

  template <typename P>
  [[nodiscard]] P* plugin() const {
    for (const auto& plugin : plugins_) {
      if (auto* found = dynamic_cast<P*>(plugin.get())) return found;
    }
    return nullptr;
  }

  Result<Window*> create_window(const WindowConfig& config);
  [[nodiscard]] Window* window(std::string_view label) const;

  // Calls `listener` (event-loop thread) after the shell has handled a
  // window's web process that ended unasked: it logs why and loads the
  // window's page again, or after the third time within a minute shows the
  // error view, whose Reload button loads the page and starts counting anew.
  void on_web_process_ended(std::function<void(const WebProcessEnded&)> listener) {
    web_process_listeners_.push_back(std::move(listener));
  }

  // Hands one IPC call of the program's own commands to the command handler.
  bool invoke(Invoke& call);

  // One message of the IPC bridge (event-loop thread): the secret is checked,
  // the page must be of the window's own origin, then the program's commands
  // go to the command handler and "plugin:" commands through the permission
  // check to the shell's own handlers.
  void receive_ipc(const IpcMessage& message, Responder responder);

  // Runs `task` on the asynchronous runtime; dropped when the app ends first.
  void spawn(std::function<void()> task) { runtime_->spawn(std::move(task)); }
  // Runs a command's task on the runtime with the call it owns. A task that
  // throws still settles the call: it rejects with "<command> failed: <why>".
  void spawn_call(Invoke call, std::function<void(Invoke&)> task);
  [[nodiscard]] Runtime& runtime() { return *runtime_; }

  // Page event listeners (event-loop thread only).
  [[nodiscard]] EventRegistry& events() { return events_; }
  // Sends `event` with `payload` to the listeners of every window (no
  // target) or of the window labelled `target`; the payload's members keep
  // their order. Callable from any thread.
  void emit(std::string event, nlohmann::ordered_json payload, std::optional<std::string> target = std::nullopt);
  // The same, on the event-loop thread, at once.
  void deliver_event(const std::string& event, const std::optional<std::string>& target,
                     const nlohmann::ordered_json& payload);
  // Runs `script` in the open window labelled `label`, fire and forget, then
  // tells `done` (if any) whether there was such a window. Callable from any
  // thread; both happen on the event-loop thread, and not at all once the app
  // has ended.
  void evaluate_in_window(std::string label, std::string script, std::function<void(bool found)> done);

  // Claims the application identifier for this user; when another instance
  // holds it (and has been asked to show its window) nothing else starts.
  // Otherwise initialises the plugins in registration order, then the
  // shell's own parts (display, default window icon). A plugin that fails is
  // reported in an error dialog too.
  Status initialize();
  // True when another instance of the application was already running.
  [[nodiscard]] bool another_instance_running() const { return another_instance_; }
  // Runs the event loop; the setup hook runs once when it is ready. Returns
  // the process exit code: 0 at once when another instance is running.
  int run();
  void exit(int code) { backend_->quit(code); }
  // Ends the event loop so that `run_to_end` starts the program again, from
  // the executable path and with the arguments it was started with. Callable
  // from any thread.
  void restart();
  // Keeps `call` unanswered for as long as the application lives: the page's
  // promise stays pending until the process ends (a call let go of unanswered
  // would be rejected by the web view at once). Callable from any thread.
  void keep_unanswered(Responder call);
  [[nodiscard]] bool restart_requested() const { return restart_requested_; }
  // The program as it was started (absent if /proc could not tell).
  [[nodiscard]] const std::optional<ProcessImage>& process_image() const { return process_image_; }

 private:
  // The backend's folders and the app's data dir, for the scope's globs.
  [[nodiscard]] ScopeFolders scope_folders() const;
  void web_process_ended(const std::string& label, const std::string& home_url, WebProcessEnd end);
  AppContext context_;
  std::unique_ptr<WebviewBackend> backend_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  InvokeHandler invoke_handler_;
  bool another_instance_ = false;
  std::filesystem::path data_dir_;
  std::vector<std::filesystem::path> asset_scope_folders_;
  std::optional<AssetAccess> asset_access_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::string ipc_secret_;
  std::map<std::string, std::string, std::less<>> window_origins_;  // label -> origin the bridge serves
  EventRegistry events_;
  std::map<std::string, WebProcessDeaths, std::less<>> web_process_deaths_;  // by window label
  std::vector<std::function<void(const WebProcessEnded&)>> web_process_listeners_;
  std::unique_ptr<Runtime> runtime_;
  std::optional<ProcessImage> process_image_;
  bool restart_requested_ = false;  // event-loop thread
  std::mutex unanswered_mutex_;
  std::vector<Responder> unanswered_;  // let go of after the windows
  // Tasks posted to the loop hold a weak reference and skip a gone app.
  std::shared_ptr<int> lifeline_ = std::make_shared<int>(0);
};

// Runs `app`'s event loop, tears the application down (windows, web engine,
// local server, runtime), and then, when a restart was asked for, replaces
// the process with the program as it was started. Returns the exit code.
int run_to_end(std::unique_ptr<App> app);

}  // namespace shell
