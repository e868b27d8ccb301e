/*
 * Checks how the shell's builder turns a context, plugins and a setup step into a running app,
 * against a fake backend instead of a desktop. Plugins, setup step and backend write to one shared
 * log, so a single list of events shows the order across all of them. Building initialises the
 * plugins; the setup step waits until run() has the loop going. Tests that use the recording setup
 * step must point its global log at their own before running the app.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/run.hpp"
#include "fake_backend.hpp"
#include "shell/builder.hpp"
#include "shell/plugins/log_plugin.hpp"
#include "shell/logging.hpp"

namespace {

using test_support::FakeBackend;
using test_support::FakeBackendLog;
using test_support::ScratchDir;

// Writes its event before it fails, so a refused plugin still appears in the log and a test can
// tell "tried and failed" from "not reached".
class RecordingPlugin final : public shell::Plugin {
 public:
  RecordingPlugin(std::string name, std::shared_ptr<FakeBackendLog> log, bool fails = false)
      : name_(std::move(name)), log_(std::move(log)), fails_(fails) {}
  [[nodiscard]] std::string_view name() const override { return name_; }
  shell::Status initialize(shell::App&) override {
    log_->events.push_back("plugin " + name_);
    if (fails_) return shell::fail("refused");
    return shell::Unit{};
  }

 private:
  std::string name_;
  std::shared_ptr<FakeBackendLog> log_;
  bool fails_;
};

// The product name and identifier given here come back in the expected log folder, log file name,
// instance claim and dialog title, so changing them means changing those tests. The asset record
// is empty because no test here needs a page's content.
shell::AppContext test_context() {
  shell::AppContext context;
  context.config.product_name = "Pavix Music";
  context.config.identifier = "com.pavix.player";
  context.config.security.asset_protocol.scope = {"$HOME/**", "$DOWNLOAD/**", "$DESKTOP/**"};
  context.assets = std::make_unique<shell::Assets>(shell::AssetRecord{});
  return context;
}

// The setup step is passed as a plain function and can capture nothing, so its log and call count
// live here. Both outlast a test, which is why each test that checks them sets them first.
std::shared_ptr<FakeBackendLog> g_setup_log;
int g_setup_calls = 0;

// Logs before it makes the window, so "setup" comes ahead of "window main" in the events. A window
// that cannot be made becomes the failure of the setup step itself.
shell::Status recording_setup(shell::App& app) {
  ++g_setup_calls;
  g_setup_log->events.push_back("setup");
  auto window = shell::WindowBuilder(app, "main", shell::parse_url("http://localhost:3001").value()).build();
  if (!window) return shell::fail(window.error());
  return shell::Unit{};
}

shell::Status failing_setup(shell::App&) { return shell::fail("no web view"); }

TEST(ShellBuilder, ProgramRegistersItsFivePluginsInOrder) {
  // This builder is only inspected and not built, so the setup step does not run and needs no log.
  const shell::Builder builder = app::make_builder(&recording_setup);
  const std::vector<std::string_view> expected = {"localhost", "opener", "dialog", "updater", "log"};
  EXPECT_EQ(builder.plugin_names(), expected);
  // The cast relies on the log plugin being last, as the name list above has just checked; another
  // type would give null and end the test.
  const auto* log = dynamic_cast<const shell::LogPlugin*>(builder.plugins().back().get());
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->level(), spdlog::level::info);
  EXPECT_EQ(log->max_file_size(), 40'000U);
  // The logging plugin's own builder starts at the most verbose level.
  EXPECT_EQ(shell::LogPlugin::Builder().build()->level(), spdlog::level::trace);
}

TEST(ShellBuilder, PluginsInitialiseInOrderThenTheShellThenSetupRunsOnceInTheLoop) {
  ScratchDir dir;
  auto log = std::make_shared<FakeBackendLog>();
  g_setup_log = log;
  g_setup_calls = 0;
  shell::Builder builder;
  for (const char* name : {"localhost", "opener", "dialog", "updater", "log"}) {
    builder.plugin(std::make_unique<RecordingPlugin>(name, log));
  }
  builder.setup(&recording_setup);
  // Building consumes the builder, hence the move. The backend gets the same log as the plugins,
  // which puts the events of both in one sequence.
  auto app = std::move(builder).build(test_context(), std::make_unique<FakeBackend>(log, dir.path()));
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_EQ(g_setup_calls, 0) << "building never runs the setup step";

  EXPECT_EQ(app.value()->run(), 0);
  EXPECT_EQ(g_setup_calls, 1);
  // The order carries the rules: "init" follows the last plugin, and "setup" follows "loop
  // running", so the setup step may count on initialised plugins and a live loop.
  const std::vector<std::string> expected = {
      "plugin localhost", "plugin opener", "plugin dialog", "plugin updater", "plugin log", "init icon=0",
      "loop running",     "setup",         "window main",   "loop ended"};
  EXPECT_EQ(log->events, expected);
  EXPECT_NE(app.value()->window("main"), nullptr);
}

TEST(ShellBuilder, FailingPluginStopsTheBuildAndNamesItself) {
  ScratchDir dir;
  auto log = std::make_shared<FakeBackendLog>();
  shell::Builder builder;
  // The second plugin would succeed; it is there only to show that it is not reached once the
  // first has failed.
  builder.plugin(std::make_unique<RecordingPlugin>("localhost", log, true))
      .plugin(std::make_unique<RecordingPlugin>("opener", log));
  auto app = std::move(builder).build(test_context(), std::make_unique<FakeBackend>(log, dir.path()));
  ASSERT_FALSE(app.ok());
  EXPECT_EQ(app.error(), "plugin localhost failed to initialise: refused");
  EXPECT_EQ(log->events, std::vector<std::string>{"plugin localhost"}) << "nothing after the failure";
}

TEST(ShellBuilder, AFailingPluginIsShownInAnErrorDialogTooAndAnotherInstanceStopsTheStartQuietly) {
  ScratchDir dir;
  auto log = std::make_shared<FakeBackendLog>();
  shell::Builder failing;
  failing.plugin(std::make_unique<RecordingPlugin>("localhost", log, true));
  ASSERT_FALSE(std::move(failing).build(test_context(), std::make_unique<FakeBackend>(log, dir.path())).ok());
  EXPECT_EQ(log->claimed, std::vector<std::string>{"com.pavix.player"}) << "the claim comes before any plugin";
  EXPECT_EQ(log->identity, "Pavix Music|com.pavix.player") << "the desktop knows the app by its name and entry";
  EXPECT_EQ(log->error_dialogs, std::vector<std::string>{
                                    "Pavix Music|Pavix Music cannot start|plugin localhost failed to initialise: refused"});

  // A second launch: no plugin starts (the port stays the first one's), no
  // dialog, no window, and the run ends at once with 0.
  auto second = std::make_shared<FakeBackendLog>();
  // Set before the build, because the claim is made there and decides whether plugins start at
  // all.
  second->another_instance_running = true;
  g_setup_log = second;
  g_setup_calls = 0;
  shell::Builder builder;
  // This plugin would fail the build if it were initialised, so a successful build already shows
  // that it was skipped.
  builder.plugin(std::make_unique<RecordingPlugin>("localhost", second, true)).setup(&recording_setup);
  auto app = std::move(builder).build(test_context(), std::make_unique<FakeBackend>(second, dir.path()));
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_TRUE(app.value()->another_instance_running());
  EXPECT_EQ(app.value()->run(), 0);
  EXPECT_EQ(g_setup_calls, 0);
  EXPECT_EQ(second->events, std::vector<std::string>{});
  EXPECT_EQ(second->error_dialogs, std::vector<std::string>{});
}

TEST(ShellBuilder, SetupFailureEndsTheLoopWithTheFatalCode) {
  ScratchDir dir;
  auto log = std::make_shared<FakeBackendLog>();
  // The build succeeds although the setup step is bound to fail: the step has not run yet, and its
  // error surfaces only as the result of run().
  auto app = shell::Builder().setup(&failing_setup).build(test_context(),
                                                          std::make_unique<FakeBackend>(log, dir.path()));
  ASSERT_TRUE(app.ok()) << app.error();
  // Capturing starts after the build so that the exact comparison sees only what run() prints.
  testing::internal::CaptureStderr();
  EXPECT_EQ(app.value()->run(), 101);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error while setting up the application: no web view\n");
}

TEST(ShellBuilder, WindowLabelsAreUnique) {
  ScratchDir dir;
  auto log = std::make_shared<FakeBackendLog>();
  auto app = shell::Builder().build(test_context(), std::make_unique<FakeBackend>(log, dir.path()));
  ASSERT_TRUE(app.ok());
  const auto url = shell::parse_url("http://localhost:3001").value();
  // Windows can be built here without running the loop. The second attempt differs in nothing, and
  // it fails although the first window's builder is already gone: the app itself remembers the
  // label.
  EXPECT_TRUE(shell::WindowBuilder(*app.value(), "main", url).build().ok());
  EXPECT_FALSE(shell::WindowBuilder(*app.value(), "main", url).build().ok());
}

TEST(ShellBuilder, AppResolvesDirectoriesAndScopeFromTheBackend) {
  ScratchDir dir;
  auto log = std::make_shared<FakeBackendLog>();
  auto app = shell::Builder().build(test_context(), std::make_unique<FakeBackend>(log, dir.path()));
  ASSERT_TRUE(app.ok());
  // The identifier names the app's folder under the backend's data folder, and the logs go one
  // level below it.
  EXPECT_EQ(app.value()->data_dir(), dir.path() / "data" / "com.pavix.player");
  EXPECT_EQ(app.value()->log_dir(), dir.path() / "data" / "com.pavix.player" / "logs");
  // The fake backend knows no download folder: that glob admits nothing.
  const std::vector<std::filesystem::path> folders = {dir.path() / "home", dir.path() / "desktop"};
  EXPECT_EQ(app.value()->asset_scope_folders(), folders);
}

TEST(ShellBuilder, LogPluginWritesToTheLogDirectoryAtItsLevel) {
  ScratchDir dir;
  auto log = std::make_shared<FakeBackendLog>();
  shell::Builder builder;
  // The level has to be set, since the plugin's builder starts at trace and would let the debug
  // line through.
  builder.plugin(shell::LogPlugin::Builder().level(spdlog::level::info).build());
  auto app = std::move(builder).build(test_context(), std::make_unique<FakeBackend>(log, dir.path()));
  ASSERT_TRUE(app.ok()) << app.error();
  testing::internal::CaptureStdout();
  shell::logging::get("zelmor_music_lib::google_auth")->info("plugin-info");
  shell::logging::get("zelmor_music_lib::google_auth")->debug("plugin-debug");
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  // Logging is reached through free functions and not through the app, so what this test installed
  // is taken out again before other tests run.
  shell::logging::install(nullptr);

  // The app is still alive here, so the line must reach the file without waiting for a shutdown.
  std::ifstream in(app.value()->log_dir() / "Pavix Music.log");
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(file.find("plugin-info"), std::string::npos);
  EXPECT_NE(out.find("plugin-info"), std::string::npos);
  // Debug ranks below info, so the line must be missing from both outputs; the info line found in
  // each shows that they were working.
  EXPECT_EQ(file.find("plugin-debug"), std::string::npos);
  EXPECT_EQ(out.find("plugin-debug"), std::string::npos);
}

}  // namespace
