#pragma once
// A built application: its context, plugins, windows and the event loop.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_protocol.hpp"
#include "shell/context.hpp"
#include "shell/ipc.hpp"
#include "shell/plugin.hpp"
#include "shell/result.hpp"
#include "shell/webview_backend.hpp"
#include "shell/window.hpp"

namespace shell {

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

  // Hands one IPC call of the program's own commands to the command handler.
  bool invoke(Invoke& call) const;

  // Initialises the plugins in registration order, then the shell's own
  // parts (display, default window icon).
  Status initialize();
  // Runs the event loop; the setup hook runs once when it is ready. Returns
  // the process exit code.
  int run();
  void exit(int code) { backend_->quit(code); }

 private:
  AppContext context_;
  std::unique_ptr<WebviewBackend> backend_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  InvokeHandler invoke_handler_;
  std::filesystem::path data_dir_;
  std::vector<std::filesystem::path> asset_scope_folders_;
  std::optional<AssetAccess> asset_access_;
  std::vector<std::unique_ptr<Window>> windows_;
};

}  // namespace shell
