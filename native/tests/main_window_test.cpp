#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/main_window.hpp"
#include "content_security_policy.hpp"
#include "fake_backend.hpp"
#include "port_lock.hpp"
#include "process.hpp"
#include "shell/builder.hpp"
#include "shell/server/content_policy.hpp"

namespace {

using test_support::FakeBackend;
using test_support::FakeBackendLog;
using test_support::ScratchDir;

TEST(MainWindow, SetupMakesWindowMainWithItsSettings) {
  ScratchDir dir;
  auto log = std::make_shared<FakeBackendLog>();
  shell::AppContext context;
  context.config.identifier = "com.pavix.player";
  context.assets = std::make_unique<shell::Assets>(shell::AssetRecord{});
  auto app = shell::Builder().setup(&app::setup_main_window).build(std::move(context),
                                                                   std::make_unique<FakeBackend>(log, dir.path()));
  ASSERT_TRUE(app.ok()) << app.error();
  EXPECT_TRUE(log->windows.empty()) << "the window waits for the event loop";
  ASSERT_EQ(app.value()->run(), 0);

  ASSERT_EQ(log->windows.size(), 1U);
  const shell::WindowConfig& window = log->windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url.text(), "http://localhost:3001/");
  EXPECT_EQ(window.title, "Pavix Music");
  ASSERT_TRUE(window.inner_size && window.min_inner_size);
  EXPECT_EQ(window.inner_size->width, 1100.0);
  EXPECT_EQ(window.inner_size->height, 780.0);
  EXPECT_EQ(window.min_inner_size->width, 800.0);
  EXPECT_EQ(window.min_inner_size->height, 600.0);
  EXPECT_TRUE(window.center);
  EXPECT_TRUE(window.resizable);
  EXPECT_TRUE(window.devtools);
  ASSERT_TRUE(window.user_agent);
  EXPECT_EQ(*window.user_agent,
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 "
            "Safari/605.1.15");
  ASSERT_EQ(window.initialization_scripts.size(), 1U);
  EXPECT_EQ(window.initialization_scripts.front(),
            "window.__PAVIX_DESKTOP__ = true; window.__ZELMOR_ERRORS__ = []; console.log('[Pavix Music] v0.1.0 "
            "desktop runtime active');");
}

// ---------------------------------------------------------------------------
// The real executable in a virtual X server: window "main" loads the embedded
// UI from the local server on port 3001 and runs window_selftest.js.


// A served page's policy without what the server adds for the page: script
// hashes and nonces, style nonces and the style-src-attr that goes with them.
std::string configured_part(const std::string& policy) {
  std::vector<shell::PolicyDirective> kept;
  for (auto directive : shell::parse_policy(policy)) {
    if (directive.name == "style-src-attr") continue;
    std::erase_if(directive.sources, [](const std::string& source) {
      return source.starts_with("'sha256-") || source.starts_with("'nonce-");
    });
    kept.push_back(std::move(directive));
  }
  return shell::serialize_policy(kept);
}

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

TEST(MainWindowSelfTest, RealWindowLoadsTheEmbeddedUi) {
  const test_support::Port3001Lock port;
  ASSERT_TRUE(port.ok()) << port.error();
  ScratchDir dir;
  const std::string tests = PAVIX_TESTS_DIR;
  const std::string shot = (dir.path() / "main.png").string();
  // Fresh data and cache folders keep the run away from the user's profile.
  const std::string command =
      "env XDG_DATA_HOME='" + (dir.path() / "data").string() + "' XDG_CACHE_HOME='" + (dir.path() / "cache").string() +
      "' LSAN_OPTIONS=suppressions='" + tests + "/app/lsan.supp' timeout 120 " + test_support::xvfb_run() + " -s '-screen 0 1920x1080x24' '" +
      PAVIX_BINARY_DIR "/pavix-music' --self-test='" + tests + "/app/window_selftest.js' --screenshot='" + shot +
      "' 2>&1";
  const auto run = test_support::run_command(command);
  ASSERT_EQ(run.exit_code, 0) << run.out;

  ASSERT_EQ(count_of(run.out, "SELFTEST "), 1U) << run.out;
  const auto start = run.out.find("SELFTEST ") + 9;
  const auto report = nlohmann::json::parse(run.out.substr(start, run.out.find('\n', start) - start), nullptr, false);
  ASSERT_TRUE(report.is_object()) << run.out;
  ASSERT_EQ(report.value("ok", false), true) << report.dump(2);

  // Native window facts.
  const auto& window = report.at("window");
  EXPECT_EQ(window.at("label"), "main");
  EXPECT_EQ(window.at("title"), "Pavix Music");
  EXPECT_EQ(window.at("width"), 1100);
  EXPECT_EQ(window.at("height"), 780);
  EXPECT_NEAR(window.at("x").get<int>(), (window.at("screen_width").get<int>() - 1100) / 2, 1);
  EXPECT_NEAR(window.at("y").get<int>(), (window.at("screen_height").get<int>() - 780) / 2, 1);
  // Asked for 400 x 300, the window stops at its minimum.
  EXPECT_EQ(report.at("after_shrink").at("width"), 800);
  EXPECT_EQ(report.at("after_shrink").at("height"), 600);

  // What the page saw.
  const auto& page = report.at("result");
  EXPECT_EQ(page.at("location"), "http://localhost:3001/");
  EXPECT_EQ(page.at("desktop"), true);
  EXPECT_EQ(page.at("errors"), nlohmann::json::array());
  EXPECT_EQ(page.at("firstScriptSaw").at("desktop"), "true") << "set before the page's first script";
  EXPECT_EQ(page.at("firstScriptSaw").at("errors"), "[]");
  EXPECT_EQ(page.at("frameSees").at("title"), "Privacy Policy | Pavix Music") << "the frame shows its own page";
  EXPECT_EQ(page.at("frameSees").at("desktop"), "undefined") << "the init script stays out of frames";
  EXPECT_EQ(page.at("frameSees").at("errors"), "undefined");
  EXPECT_EQ(page.at("userAgent"),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 "
            "Safari/605.1.15");
  // The policy header applies: an inline script outside its hashes is refused.
  // The live page's header is the configured policy plus this page's script
  // hashes and style nonces.
  EXPECT_EQ(configured_part(page.at("csp").get<std::string>()), app_config::kContentSecurityPolicy);
  EXPECT_EQ(page.at("inlineProbeRan"), false);
  EXPECT_FALSE(page.at("violations").empty());
  // The console line once for the one top-level document, not for its frame.
  EXPECT_EQ(count_of(run.out, "CONSOLE LOG [Pavix Music] v0.1.0 desktop runtime active"), 1U) << run.out;

  // The snapshot is a PNG of the window's content.
  std::ifstream png(shot, std::ios::binary);
  std::string header(24, '\0');
  ASSERT_TRUE(png.read(header.data(), 24)) << "no screenshot";
  EXPECT_EQ(header.substr(0, 8), "\x89PNG\r\n\x1a\n");
  const auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned>(static_cast<unsigned char>(header[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(header[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(header[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(header[at + 3]));
  };
  EXPECT_EQ(be32(16), 1100U);
  EXPECT_EQ(be32(20), 780U);
}

}  // namespace
