#include "app/main_window.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace app {
namespace {

// The front-end address the sign-in lands on ("DESKTOP_FRONTEND_URL", by
// default the app's own): window "main" may show its pages too.
std::string sign_in_frontend_url() {
  const char* value = std::getenv("DESKTOP_FRONTEND_URL");
  return value != nullptr ? std::string(value) : std::string(kLocalhostUrl);
}

}  // namespace

shell::WindowBuilder main_window_builder(shell::App& app) {
  auto url = shell::parse_url(kLocalhostUrl);
  if (!url) {
    std::fputs("invalid localhost url\n", stderr);
    std::exit(101);
  }
  shell::WindowBuilder builder(app, std::string(kMainWindowLabel), std::move(url).value());
  builder.title(std::string(kWindowTitle))
      .inner_size(1100.0, 780.0)
      .min_inner_size(800.0, 600.0)
      .center()
      .resizable(true)
      .user_agent(std::string(kUserAgent))
      .initialization_script(std::string(kInitScript))
      .devtools(true)
      .navigation_origin(sign_in_frontend_url());
  return builder;
}

shell::Status setup_main_window(shell::App& app) {
  auto window = main_window_builder(app).build();
  if (!window) return shell::fail(window.error());
  return shell::Unit{};
}

}  // namespace app
