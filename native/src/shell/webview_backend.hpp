#pragma once
// The one platform interface of the shell: what a web-view toolkit must offer
// so that the rest of the shell stays platform-independent.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "shell/asset_protocol.hpp"
#include "shell/context.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"

namespace shell {

struct BackendOptions {
  // Echo the pages' console messages on standard output (self-test runs).
  bool echo_console_messages = false;
};

// Where a window's web view keeps its storage (browser profile and cache).
struct WebviewProfile {
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  // How the web view's asset requests reach the local server; none: refused.
  std::optional<AssetAccess> asset_access;
};

class WebviewBackend {
 public:
  virtual ~WebviewBackend() = default;

  // Per-user base folders of the platform (XDG data and cache homes).
  [[nodiscard]] virtual std::filesystem::path user_data_dir() const = 0;
  [[nodiscard]] virtual std::filesystem::path user_cache_dir() const = 0;
  [[nodiscard]] virtual ScopeFolders scope_folders() const = 0;

  // Connects to the display and sets the default icon of every window.
  virtual Status init(const Icon& default_window_icon) = 0;
  virtual Result<std::unique_ptr<Window>> create_window(const WindowConfig& config,
                                                        const WebviewProfile& profile) = 0;
  // Runs the event loop on the calling thread; `ready` runs once, from the
  // loop, as soon as it is running. Returns the exit code given to `quit`, or
  // 0 when the last window was closed.
  virtual int run(std::function<void()> ready) = 0;
  virtual void quit(int exit_code) = 0;
  // Runs `callback` once on the event-loop thread after `delay`.
  virtual void add_timeout(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
};

}  // namespace shell
