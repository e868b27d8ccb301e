/*
 * Describes and creates the program's window: main_window_builder turns the header's constants
 * into builder settings, and setup_main_window builds from them and hands a failure back as a
 * Status. Outside self-test mode, run_with installs the latter as the setup hook.
 */
#include "app/main_window.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/google_auth.hpp"

namespace app {

shell::WindowBuilder main_window_builder(shell::App& app) {
  auto url = shell::parse_url(kLocalhostUrl);
  // The address is a constant, so a parse failure ends the process here and never reaches the
  // hook's Status.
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
      // The sign-in lands on the front-end address: window "main" may show its pages too.
      .navigation_origin(frontend_base_url());
  return builder;
}

shell::Status setup_main_window(shell::App& app) {
  auto window = main_window_builder(app).build();
  if (!window) return shell::fail(window.error());
  return shell::Unit{};
}

}  // namespace app
