#pragma once
// The one platform interface of the shell: what a web-view toolkit must offer
// so that the rest of the shell stays platform-independent.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/server/asset_protocol.hpp"
#include "shell/context.hpp"
#include "shell/ipc/ipc.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"

namespace shell {

struct BackendOptions {
  // Echo the pages' console messages on standard output (self-test runs).
  bool echo_console_messages = false;
  // Keep every request of the web view on this machine (self-test runs):
  // requests to other hosts fail at once instead of reaching the network.
  bool loopback_only = false;
};

// Where a window's web view keeps its storage (browser profile and cache).
struct WebviewProfile {
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  // How the web view's asset requests reach the local server; none: refused.
  std::optional<AssetAccess> asset_access;
};

// One message a page posted to the IPC bridge's script message handler.
struct IpcMessage {
  std::string window_label;
  std::string page_url;  // the web view's current URI
  std::string body;      // the posted text
};

// How the shell takes the bridge's traffic; both run on the event-loop thread.
struct IpcReceiver {
  // `deliver` answers the message once (from any thread; the backend hops to
  // the loop thread).
  std::function<void(const IpcMessage& message, Responder::Deliver deliver)> on_message;
  // A new top-level document was committed in the window.
  std::function<void(const std::string& window_label)> on_document_start;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, matched without case
};

struct FileDialogOptions {
  bool multiple = false;
  bool directory = false;
  std::string title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

// The paths chosen, or nothing when the dialog was cancelled.
using FileDialogDone = std::function<void(std::optional<std::vector<std::string>>)>;

// Whether this process is the user's one instance of the application.
enum class InstanceClaim {
  first,            // it is: go on starting
  another_running,  // another process holds the identifier and was asked to show its windows
};

class WebviewBackend {
 public:
  virtual ~WebviewBackend() = default;

  // Names the process for the desktop before anything else: the
  // application's name, and its identifier, which is also the name of its
  // desktop entry (media panels and window lists show both).
  virtual void set_identity(const std::string& product_name, const std::string& identifier) = 0;
  // Claims `identifier` as the user's one running instance of the
  // application, before anything else starts. Where the platform offers no
  // way to tell (no session bus), this process counts as the first.
  virtual InstanceClaim claim_instance(const std::string& identifier) = 0;
  // Shows a modal error dialog and returns once the user has closed it;
  // does nothing without a display.
  virtual void show_error_dialog(const std::string& title, const std::string& headline,
                                 const std::string& details) = 0;

  // Per-user base folders of the platform (XDG data and cache homes).
  [[nodiscard]] virtual std::filesystem::path user_data_dir() const = 0;
  [[nodiscard]] virtual std::filesystem::path user_cache_dir() const = 0;
  [[nodiscard]] virtual ScopeFolders scope_folders() const = 0;

  // Connects to the display and sets the default icon of every window.
  virtual Status init(const Icon& default_window_icon) = 0;
  // Set once, before any window exists.
  virtual void set_ipc_receiver(IpcReceiver receiver) = 0;
  // `bridge_script` is the shell's own script, injected into the top frame
  // at document start before the window's initialization scripts.
  virtual Result<std::unique_ptr<Window>> create_window(const WindowConfig& config, const WebviewProfile& profile,
                                                        const std::string& bridge_script) = 0;
  // Runs the event loop on the calling thread; `ready` runs once, from the
  // loop, as soon as it is running. Returns the exit code given to `quit`, or
  // 0 when the last window was closed.
  virtual int run(std::function<void()> ready) = 0;
  virtual void quit(int exit_code) = 0;
  // Runs `callback` once on the event-loop thread after `delay`.
  virtual void add_timeout(std::chrono::milliseconds delay, std::function<void()> callback) = 0;
  // Runs `task` on the event-loop thread soon; callable from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Shows the native open dialog over `parent` without blocking the loop.
  virtual void open_file_dialog(Window& parent, const FileDialogOptions& options, FileDialogDone done) = 0;
  // Opens a URI in the user's default application.
  virtual Status open_uri(const std::string& uri) = 0;
};

}  // namespace shell
