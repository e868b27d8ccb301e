#pragma once
// Windows of the shell: the settings a window is built with, the builder the
// program fills in, and the handle a backend gives back.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"
#include "shell/result.hpp"
#include "shell/web_process_deaths.hpp"

namespace shell {

class App;

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// Every option not set keeps the shell's default: visible, decorated,
// minimisable, maximisable, closable, focused, not maximised.
struct WindowConfig {
  std::string label;
  Url url;
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  bool center = false;
  bool resizable = true;
  std::optional<std::string> user_agent;
  // Run at the start of every top-level document, before the page's scripts.
  std::vector<std::string> initialization_scripts;
  bool devtools = false;
  // Addresses of other sites whose pages the window may show as its
  // top-level document, besides those of its own origin (only their origin
  // counts). Any other page goes to the system's browser instead.
  std::vector<std::string> navigation_origins;
};

// What the window looks like on screen, as the platform reports it.
struct WindowFacts {
  std::string title;
  int inner_width = 0;
  int inner_height = 0;
  int x = 0;
  int y = 0;
  int screen_width = 0;
  int screen_height = 0;
};

// A view shown in place of a window's page when the page cannot be shown.
struct ErrorView {
  std::string headline;
  std::string details;
  std::string button;
  // The button was pressed: the view is gone again.
  std::function<void()> on_press;
};

class Window {
 public:
  virtual ~Window() = default;
  [[nodiscard]] virtual const std::string& label() const = 0;
  // False once the user has closed the window.
  [[nodiscard]] virtual bool is_open() const = 0;
  virtual void load_url(const std::string& url) = 0;
  // Calls `done` once, when the first document has finished loading.
  virtual void on_first_load(std::function<void()> done) = 0;
  // Calls `listener` with the address of every top-level document the window
  // commits to from now on, as it was asked for: its fragment included, since
  // none of the document's own scripts (which may rewrite the address) has
  // run yet.
  virtual void on_load_committed(std::function<void(const std::string& url)> listener) = 0;
  // Runs `body` as the body of an async function in the top-level document and
  // passes the JSON text of its result, or the error.
  virtual void call_async_function(const std::string& body,
                                   std::function<void(Result<std::string>)> done) = 0;
  // Writes the visible part of the page as PNG.
  virtual void snapshot_png(const std::filesystem::path& file, std::function<void(Status)> done) = 0;
  // Asks the platform to resize the window's content area.
  virtual void request_inner_size(int width, int height) = 0;
  [[nodiscard]] virtual WindowFacts facts() const = 0;
  // Runs `script` in the top-level document; its result is ignored.
  virtual void evaluate_script(const std::string& script) = 0;
  // Starts moving the window with the pointer while the primary button is held.
  virtual Status start_dragging() = 0;
  // Calls `listener` each time a move with the pointer begins from now on.
  virtual void on_move_started(std::function<void()> listener) = 0;
  // Maximises the window, or restores it when it is maximised.
  virtual Status toggle_maximize() = 0;
  // Calls `listener` each time the web process behind the page ends unasked
  // from now on; the page is gone with it.
  virtual void on_web_process_ended(std::function<void(WebProcessEnd)> listener) = 0;
  // Shows `view` in place of the page until its button is pressed.
  virtual void show_error_view(ErrorView view) = 0;
  [[nodiscard]] virtual bool showing_error_view() const = 0;
  // Presses the error view's button, as the user would (tests).
  virtual void press_error_view_button() = 0;
};

// Collects the settings of one window, in the order the program gives them,
// and builds it through the application.
class WindowBuilder {
 public:
  WindowBuilder(App& app, std::string label, Url url);
  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(double width, double height);
  WindowBuilder& min_inner_size(double width, double height);
  WindowBuilder& center();
  WindowBuilder& resizable(bool resizable);
  WindowBuilder& user_agent(std::string user_agent);
  WindowBuilder& initialization_script(std::string script);
  WindowBuilder& devtools(bool enabled);
  WindowBuilder& navigation_origin(std::string url);
  [[nodiscard]] const WindowConfig& config() const { return config_; }
  Result<Window*> build();

 private:
  App& app_;
  WindowConfig config_;
};

}  // namespace shell
