// A window whose web process ends unasked: the shell loads its page again,
// and after the third death within a minute shows the error view instead,
// whose Reload button loads the page and starts counting anew.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.hpp"
#include "fake_backend.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "shell/web_process_deaths.hpp"

namespace {

using namespace std::chrono_literals;
using shell::WebProcessDeaths;
using test_support::FakeBackend;
using test_support::FakeBackendLog;
using test_support::FakeWindow;
using test_support::ScratchDir;

// Tests the restart rule at two levels: first the death counter alone, fed with computed times so
// that nothing waits, then a whole app on a fake backend, where a test ends the web process by
// hand and reads the resulting loads and error views from a shared log. Both levels also check
// that counting starts anew, after a reset or after Reload is pressed.
TEST(WebProcessDeaths, TheThirdDeathWithinAMinuteGivesUp) {
  using Verdict = WebProcessDeaths::Verdict;
  struct Case {
    std::string name;
    std::vector<std::chrono::seconds> at;  // seconds after the start
    Verdict last;
  };
  // The minute is exclusive: with deaths at 0, 20 and 59 seconds the first still counts at the
  // third, while at 0, 30 and 60 it has just dropped out. In the last row 100, 130 and 150 span 50
  // seconds, which is enough whatever came before.
  const std::vector<Case> cases = {
      {"one", {0s}, Verdict::reload},
      {"two close together", {0s, 1s}, Verdict::reload},
      {"three within a minute", {0s, 20s, 59s}, Verdict::give_up},
      {"three at once", {0s, 0s, 0s}, Verdict::give_up},
      {"the first is a minute old", {0s, 30s, 60s}, Verdict::reload},
      {"spread out", {0s, 40s, 80s, 120s, 160s}, Verdict::reload},
      {"three in the last minute of many", {0s, 100s, 130s, 150s}, Verdict::give_up},
  };
  const auto start = WebProcessDeaths::Clock::now();
  for (const auto& c : cases) {
    WebProcessDeaths deaths;
    Verdict verdict = Verdict::reload;
    // Each verdict overwrites the one before, so a case checks only its last death.
    for (const auto at : c.at) verdict = deaths.record(start + at);
    EXPECT_EQ(verdict, c.last) << c.name;
  }
  WebProcessDeaths deaths;
  deaths.record(start);
  deaths.record(start + 1s);
  // Without this reset the next record would be the third death in two seconds and give up.
  deaths.reset();
  EXPECT_EQ(deaths.record(start + 2s), Verdict::reload) << "a reset starts counting anew";
}

class WebProcessRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::AppContext context;
    context.config.product_name = "Pavix Music";
    context.config.identifier = "com.pavix.player";
    context.assets = std::make_unique<shell::Assets>(shell::AssetRecord{});
    auto built = shell::Builder().setup(&app::setup_main_window).build(std::move(context),
                                                                        std::make_unique<FakeBackend>(log_, dir_.path()));
    ASSERT_TRUE(built.ok()) << built.error();
    app_ = std::move(built).value();
    ASSERT_EQ(app_->run(), 0);
    // The cast gives null for a missing window or another type, and the assertion then keeps the
    // test body from running.
    window_ = dynamic_cast<FakeWindow*>(app_->window("main"));
    ASSERT_NE(window_, nullptr);
    app_->on_web_process_ended([this](const shell::WebProcessEnded& ended) { reports_.push_back(ended); });
  }

  // Members are destroyed in reverse order, so the app goes before the log and the scratch folder
  // its backend was given; window_ only borrows from the app.
  ScratchDir dir_;
  std::shared_ptr<FakeBackendLog> log_ = std::make_shared<FakeBackendLog>();
  std::unique_ptr<shell::App> app_;
  FakeWindow* window_ = nullptr;
  std::vector<shell::WebProcessEnded> reports_;
};

TEST_F(WebProcessRecovery, ReloadsTwiceThenShowsTheErrorViewUntilReload) {
  const std::string home = "main: http://localhost:3001/";
  window_->end_web_process(shell::WebProcessEnd::crashed);
  window_->end_web_process(shell::WebProcessEnd::memory_limit);
  // Just the two reloads are expected here, so the window's first page is not part of this list.
  EXPECT_EQ(log_->loads, (std::vector<std::string>{home, home}));
  EXPECT_FALSE(window_->showing_error_view());

  window_->end_web_process(shell::WebProcessEnd::crashed);
  EXPECT_EQ(log_->loads.size(), 2U) << "the third death within a minute loads nothing";
  ASSERT_TRUE(window_->showing_error_view());
  ASSERT_EQ(log_->error_views.size(), 1U);
  EXPECT_EQ(log_->error_views.front(),
            "main: Pavix Music stopped working | The player's page ended three times within a minute: it crashed or "
            "was killed. It is not started again on its own. | Reload");
  ASSERT_EQ(reports_.size(), 3U);
  EXPECT_FALSE(reports_[0].gave_up);
  EXPECT_EQ(reports_[1].end, shell::WebProcessEnd::memory_limit);
  EXPECT_TRUE(reports_[2].gave_up);
  EXPECT_EQ(reports_[2].window_label, "main");

  // Reload: the page comes back, and the next death is again the first.
  window_->press_error_view_button();
  EXPECT_FALSE(window_->showing_error_view());
  EXPECT_EQ(log_->loads.size(), 3U);
  EXPECT_EQ(log_->loads.back(), home);
  // This is the fourth death in quick succession; it reloads only because the button cleared the
  // count.
  window_->end_web_process(shell::WebProcessEnd::crashed);
  EXPECT_FALSE(window_->showing_error_view());
  EXPECT_EQ(log_->loads.size(), 4U);
}

}  // namespace
