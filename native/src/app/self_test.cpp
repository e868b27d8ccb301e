#include "app/self_test.hpp"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/invoke_handler.hpp"
#include "app/main_window.hpp"
#include "shell/plugins/updater_plugin.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// How long the window gets to answer a request to shrink below its minimum.
constexpr auto kResizeSettle = 700ms;

std::optional<SelfTestOptions>& armed() {
  static std::optional<SelfTestOptions> options;
  return options;
}

Json facts_json(const shell::WindowFacts& facts) {
  return Json{{"title", facts.title},         {"width", facts.inner_width},
              {"height", facts.inner_height}, {"x", facts.x},
              {"y", facts.y},                 {"screen_width", facts.screen_width},
              {"screen_height", facts.screen_height}};
}

struct Run {
  shell::App& app;
  shell::Window& window;
  SelfTestOptions options;
  Json report = Json::object();
  bool finished = false;
  // Documents committed to after the first, and the address prefix the
  // script asked to wait for ("awaitLanding" in its result).
  std::vector<std::string> loads;
  std::optional<std::string> awaited_landing;

  void finish(bool ok) {
    if (finished) return;
    finished = true;
    report["ok"] = ok;
    if (app.process_image()) report["executable"] = app.process_image()->executable.string();
    std::printf("SELFTEST %s\n", report.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    std::fflush(stdout);
    app.exit(ok ? 0 : 1);
  }
};

void check_minimum_size(const std::shared_ptr<Run>& run, bool script_ok) {
  // Ask for less than the minimum; the window must stay at its minimum.
  run->window.request_inner_size(400, 300);
  run->app.backend().add_timeout(std::chrono::duration_cast<std::chrono::milliseconds>(kResizeSettle),
                                 [run, script_ok] {
                                   run->report["after_shrink"] = facts_json(run->window.facts());
                                   run->finish(script_ok);
                                 });
}

void after_script(const std::shared_ptr<Run>& run, bool script_ok) {
  run->report["window"] = facts_json(run->window.facts());
  run->report["window"]["label"] = run->window.label();
  if (!run->options.screenshot) {
    check_minimum_size(run, script_ok);
    return;
  }
  run->window.snapshot_png(*run->options.screenshot, [run, script_ok](shell::Status status) {
    run->report["screenshot"] = status ? Json(run->options.screenshot->string()) : Json(nullptr);
    if (!status) run->report["screenshot_error"] = status.error();
    check_minimum_size(run, script_ok && status.ok());
  });
}

// Once the window has committed to a document whose address starts with the
// awaited prefix, the report names it; the script's "landingScript", if any,
// runs in that document and its result goes under "landing"; then the run
// goes on.
void land_if_awaited(const std::shared_ptr<Run>& run) {
  if (!run->awaited_landing || run->finished) return;
  for (const auto& url : run->loads) {
    if (!url.starts_with(*run->awaited_landing)) continue;
    run->awaited_landing.reset();
    run->report["landed"] = url;
    const auto& page = run->report["result"];
    if (!page.contains("landingScript") || !page["landingScript"].is_string()) {
      after_script(run, true);
      return;
    }
    run->window.call_async_function(page["landingScript"].get<std::string>(), [run](shell::Result<std::string> shown) {
      if (run->finished) return;
      if (!shown) {
        run->report["error"] = "landing script: " + shown.error();
        after_script(run, false);
        return;
      }
      run->report["landing"] = Json::parse(shown.value(), nullptr, false);
      after_script(run, true);
    });
    return;
  }
}

}  // namespace

void arm_self_test(SelfTestOptions options) { armed() = std::move(options); }

bool self_test_invoke_handler(shell::App& app, shell::Invoke& call) {
  if (call.command == "self_test_throw_in_task") {
    app.spawn_call(std::move(call), [](shell::Invoke&) { throw std::runtime_error("the task threw"); });
    return true;
  }
  return invoke_handler(app, call);
}

shell::Status setup_main_window_with_self_test(shell::App& app) {
  // Test runs reach no update host but a loopback stand-in.
  if (auto* updater = app.plugin<shell::UpdaterPlugin>()) updater->set_loopback_only(true);
  if (auto status = setup_main_window(app); !status) return status;
  shell::Window* window = app.window(kMainWindowLabel);
  if (window == nullptr || !armed()) return shell::fail("self-test: no window \"main\" or no script");
  auto run = std::make_shared<Run>(Run{app, *window, *armed(), Json::object(), false, {}, std::nullopt});

  app.backend().add_timeout(std::chrono::duration_cast<std::chrono::milliseconds>(run->options.timeout), [run] {
    run->report["error"] = "timeout";
    run->finish(false);
  });
  window->on_load_committed([run, first = true](const std::string& url) mutable {
    if (std::exchange(first, false)) return;
    run->loads.push_back(url);
    run->report["loads"] = run->loads;
    land_if_awaited(run);
  });
  // Tests that move the window with real input wait for this line.
  window->on_move_started([label = window->label()] {
    std::printf("SELFTEST-MOVE-STARTED %s\n", label.c_str());
    std::fflush(stdout);
  });
  window->on_first_load([run] {
    run->window.call_async_function(run->options.script, [run](shell::Result<std::string> result) {
      if (run->finished) return;
      if (!result) {
        run->report["error"] = result.error();
        after_script(run, false);
        return;
      }
      run->report["result"] = Json::parse(result.value(), nullptr, false);
      // A script that starts a navigation may ask to wait for where it lands.
      const auto& page = run->report["result"];
      if (page.is_object() && page.contains("awaitLanding") && page["awaitLanding"].is_string()) {
        run->awaited_landing = page["awaitLanding"].get<std::string>();
        land_if_awaited(run);
        return;
      }
      after_script(run, true);
    });
  });
  return shell::Unit{};
}

}  // namespace app
