#pragma once
// Window "main": the one window of the program, hosting the web UI.
#include <string_view>

#include "shell/app.hpp"

namespace app {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kLocalhostUrl = "http://localhost:3001";
inline constexpr std::string_view kWindowTitle = "Pavix Music";
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 "
    "Safari/605.1.15";
inline constexpr std::string_view kInitScript =
    "window.__PAVIX_DESKTOP__ = true; window.__ZELMOR_ERRORS__ = []; console.log('[Pavix Music] v0.1.0 desktop "
    "runtime active');";

// Fills in the settings of window "main", in order, on `builder`'s source.
shell::WindowBuilder main_window_builder(shell::App& app);

// The setup hook: creates window "main".
shell::Status setup_main_window(shell::App& app);

}  // namespace app
