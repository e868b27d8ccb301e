#pragma once
// The program itself (window "main" and its commands) on the backend without
// a display, for tests of what it does with a page's calls.
#include <filesystem>
#include <memory>
#include <utility>

#include "app/app_context.hpp"
#include "app/invoke_handler.hpp"
#include "app/main_window.hpp"
#include "fake_backend.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"

shell::AssetRecord fixture_asset_record();

namespace test_support {

// The program serving the fixture web export, its windows set up by `setup`,
// recording into `log` with its folders under `dir`; built and run.
inline shell::Result<std::unique_ptr<shell::App>> run_fake_program(std::shared_ptr<FakeBackendLog> log,
                                                                   const std::filesystem::path& dir,
                                                                   shell::SetupHook setup = &app::setup_main_window) {
  auto context = app::build_app_context(fixture_asset_record());
  if (!context) return shell::fail(context.error());
  auto built = shell::Builder()
                   .setup(setup)
                   .invoke_handler(&app::invoke_handler)
                   .build(std::move(context).value(), std::make_unique<FakeBackend>(std::move(log), dir));
  if (!built) return built;
  if (const int code = built.value()->run(); code != 0) return shell::fail("run ended with " + std::to_string(code));
  return built;
}

}  // namespace test_support
