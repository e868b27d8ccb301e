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
using OrderedJson = nlohmann::ordered_json;

// How long the window gets to answer a request to shrink below its minimum.
constexpr auto kResizeSettle = 700ms;

std::optional<SelfTestOptions>& armed() {
  static std::optional<SelfTestOptions> options;
  return options;
}

OrderedJson facts_json(const shell::WindowFacts& facts) {
  return OrderedJson{{"title", facts.title},         {"width", facts.inner_width},
              {"height", facts.inner_height}, {"x", facts.x},
              {"y", facts.y},                 {"screen_width", facts.screen_width},
              {"screen_height", facts.screen_height}};
}

struct Run {
  Run(shell::App& app_, shell::Window& window_, SelfTestOptions options_)
      : app(app_), window(window_), options(std::move(options_)) {}

  shell::App& app;
  shell::Window& window;
  SelfTestOptions options;
  OrderedJson report = OrderedJson::object();
  bool finished = false;
  // Documents committed to after the first, and the address prefix the
  // script asked to wait for ("awaitLanding" in its result).
  std::vector<std::string> loads;
  std::size_t next_load = 0;  // loads before it have been looked at
  std::optional<std::string> awaited_landing;
  std::optional<std::string> landing_script;
  // Deaths of the page's web process so far, and what to run once the
  // error view shows (a result's "afterErrorView": a landing script).
  int web_process_deaths = 0;
  std::optional<std::string> after_error_view;

  void finish(bool ok) {
    if (finished) return;
    finished = true;
    report["ok"] = ok;
    if (app.process_image()) report["executable"] = app.process_image()->executable.string();
    std::printf("SELFTEST %s\n", report.dump(-1, ' ', false, OrderedJson::error_handler_t::replace).c_str());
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
    run->report["screenshot"] = status ? OrderedJson(run->options.screenshot->string()) : OrderedJson(nullptr);
    if (!status) run->report["screenshot_error"] = status.error();
    check_minimum_size(run, script_ok && status.ok());
  });
}

void land_if_awaited(const std::shared_ptr<Run>& run);

// A result (of the first script or of a landing script) may ask to wait for
// a later document ("awaitLanding": an address prefix, "landingScript": what
// to run in it) or for the error view after the page's web process died for
// good ("afterErrorView": what to run in the page once its Reload button has
// been pressed). Otherwise the run ends.
void continue_after(const std::shared_ptr<Run>& run, const OrderedJson& result) {
  if (result.is_object() && result.contains("awaitLanding") && result["awaitLanding"].is_string()) {
    run->awaited_landing = result["awaitLanding"].get<std::string>();
    run->landing_script = result.contains("landingScript") && result["landingScript"].is_string()
                              ? std::optional<std::string>(result["landingScript"].get<std::string>())
                              : std::nullopt;
    land_if_awaited(run);
    return;
  }
  if (result.is_object() && result.contains("afterErrorView") && result["afterErrorView"].is_string()) {
    run->after_error_view = result["afterErrorView"].get<std::string>();
    // Tests that end the web process from outside wait for this line.
    std::printf("SELFTEST-AWAITING-ERROR-VIEW\n");
    std::fflush(stdout);
    return;
  }
  after_script(run, true);
}

// Once the window has committed to a document whose address starts with the
// awaited prefix, the report names it; the landing script, if any, runs in
// that document and its result goes under "landing" (each one's also under
// "landings"); then the run goes on as that result asks.
void land_if_awaited(const std::shared_ptr<Run>& run) {
  if (!run->awaited_landing || run->finished) return;
  for (; run->next_load < run->loads.size(); ++run->next_load) {
    const std::string url = run->loads[run->next_load];
    if (!url.starts_with(*run->awaited_landing)) continue;
    ++run->next_load;
    run->awaited_landing.reset();
    run->report["landed"] = url;
    const auto script = std::exchange(run->landing_script, std::nullopt);
    if (!script) {
      after_script(run, true);
      return;
    }
    run->window.call_async_function(*script, [run](shell::Result<std::string> shown) {
      if (run->finished) return;
      if (!shown) {
        run->report["error"] = "landing script: " + shown.error();
        after_script(run, false);
        return;
      }
      const OrderedJson landing = OrderedJson::parse(shown.value(), nullptr, false);
      run->report["landing"] = landing;
      run->report["landings"].push_back(landing);
      continue_after(run, landing);
    });
    return;
  }
}

// The error view is up: the report notes it, a snapshot of it is taken
// beside the run's screenshot, its Reload button is pressed and the page is
// awaited again.
void on_error_view(const std::shared_ptr<Run>& run) {
  run->report["errorView"] = run->window.showing_error_view();
  const auto press = [run] {
    // Only the page the button loads counts, not one loaded before.
    run->next_load = run->loads.size();
    run->window.press_error_view_button();
    run->awaited_landing = std::string(kLocalhostUrl);
    run->landing_script = std::exchange(run->after_error_view, std::nullopt);
    land_if_awaited(run);
  };
  if (!run->options.screenshot) return press();
  auto shot = *run->options.screenshot;
  shot.replace_filename(shot.stem().string() + "-error-view" + shot.extension().string());
  run->window.snapshot_png(shot, [run, shot, press](shell::Status status) {
    run->report["errorViewScreenshot"] = status ? OrderedJson(shot.string()) : OrderedJson(status.error());
    press();
  });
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
  auto run = std::make_shared<Run>(app, *window, *armed());

  app.backend().add_timeout(std::chrono::duration_cast<std::chrono::milliseconds>(run->options.timeout), [run] {
    run->report["error"] = "timeout";
    run->finish(false);
  });
  app.on_web_process_ended([run](const shell::WebProcessEnded& ended) {
    run->report["webProcessDeaths"] = ++run->web_process_deaths;
    std::printf("SELFTEST-WEB-PROCESS-ENDED %d %s\n", run->web_process_deaths,
                ended.gave_up ? "error-view" : "reloaded");
    std::fflush(stdout);
    if (ended.gave_up && run->after_error_view && !run->finished) on_error_view(run);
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
      run->report["result"] = OrderedJson::parse(result.value(), nullptr, false);
      // A script that starts a navigation may ask to wait for where it lands.
      continue_after(run, run->report["result"]);
    });
  });
  return shell::Unit{};
}

}  // namespace app
