#pragma once
// The application context of Pavix Music: configuration, package information,
// embedded assets, permission data and default window icon.
#include <string>
#include <string_view>

#include "shell/server/assets.hpp"
#include "shell/context.hpp"
#include "shell/result.hpp"
#include "version.hpp"

namespace app {

inline constexpr std::string_view kProductName = "Pavix Music";
inline constexpr std::string_view kVersion = app_version::kVersion;
inline constexpr std::string_view kAuthors = "Zelmor";
inline constexpr std::string_view kDescription = "Zelmor Music \u2014 Free unlimited music player";
inline constexpr std::string_view kPackageName = "zelmor-music";
inline constexpr std::string_view kDevUrl = "http://localhost:3001/";
inline constexpr std::string_view kFrontendDist = "../out";

// Adds `source` to the frame-src directive of `policy`.
void admit_frame_source(std::string& policy, const std::string& source);

// Builds the context from constants of the build; takes the asset record.
// Fails only when one of the constant URLs or versions does not parse.
shell::Result<shell::AppContext> build_app_context(shell::AssetRecord assets);

// The start-up thread's whole body.
shell::Result<shell::AppContext> context_thread_entry(shell::AssetRecord assets);

}  // namespace app
