#pragma once
// Start-up of the program: the builder with its plugins and hooks, the
// start-up thread that builds the application context, and the event loop.
#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/server/assets.hpp"
#include "shell/builder.hpp"
#include "shell/context.hpp"
#include "shell/result.hpp"

namespace app {

inline constexpr std::uint16_t kLocalServerPort = 3001;
inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "gen-context";

// Test mode of the real executable: `--self-test=SCRIPT.js` runs the script in
// window "main" after its first load and prints the outcome;
// `--screenshot=FILE.png` also saves a snapshot of the page;
// `--self-test-frame-src=ORIGIN` (repeatable) lets the pages frame a
// loopback site of the test's, standing in for a video embed;
// `--self-test-timeout=SECONDS` gives a long script more than the 40 s default.
struct SelfTestOptions {
  std::string script;
  std::optional<std::filesystem::path> screenshot;
  std::vector<std::string> frame_sources;
  std::chrono::seconds timeout{40};
};

struct LaunchOptions {
  std::optional<SelfTestOptions> self_test;
};

// Reads the self-test options (and the script file they name); other
// arguments are ignored.
shell::Result<LaunchOptions> parse_launch_options(std::span<const char* const> args);

using ContextFactory = shell::Result<shell::AppContext> (*)(shell::AssetRecord);

// The builder of the program: five plugins in order (local server, opener,
// dialogs, updater, logging at info), the setup hook and the command handler.
shell::Builder make_builder(shell::SetupHook setup);

// Runs `factory` on a thread of its own with an 8 MiB stack and waits for it.
// The outer error means the thread could not be started.
shell::Result<shell::Result<shell::AppContext>> run_context_thread(ContextFactory factory,
                                                                   shell::AssetRecord assets);

// The whole start-up with the context made by `factory`; never returns.
// A context failure ends the process with code 101 after one line on
// standard error and before any window exists.
[[noreturn]] void run_with(ContextFactory factory, shell::AssetRecord assets, const LaunchOptions& options);

}  // namespace app
