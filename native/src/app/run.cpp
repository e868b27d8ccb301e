/*
 * Takes the program from its arguments to its exit code. parse_launch_options turns the arguments
 * into options, and run_with uses them to choose the setup hook, command handler and backend
 * settings. It then has run_context_thread make the application context, builds the app from
 * builder, context and backend, and runs it to its end. Errors on this path go through fatal, so
 * once run_with is entered the process ends there either way.
 */
#include "app/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>

#include "app/app_context.hpp"
#include "app/invoke_handler.hpp"
#include "app/main_window.hpp"
#include "app/self_test.hpp"
#include "shell/plugins/dialog_plugin.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/plugins/localhost_plugin.hpp"
#include "shell/plugins/log_plugin.hpp"
#include "shell/plugins/opener_plugin.hpp"
#include "shell/plugins/updater_plugin.hpp"

namespace app {
namespace {

constexpr int kFatalExitCode = 101;

// One line on standard error, then the process ends.
[[noreturn]] void fatal(const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    // Messages may come from elsewhere and span lines; flattening them keeps the report to one
    // line.
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::exit(kFatalExitCode);
}

// Handed to the thread by address. It lives on the stack of run_context_thread, which joins the
// thread before returning, so the pointer stays good while the thread uses it.
struct ContextJob {
  ContextFactory factory;
  shell::AssetRecord assets;
  std::optional<shell::Result<shell::AppContext>> result;
};

void* context_thread_main(void* data) {
  pthread_setname_np(pthread_self(), kContextThreadName);
  auto* job = static_cast<ContextJob*>(data);
  // The result travels back through the job; the thread's own return value is not used.
  job->result.emplace(job->factory(job->assets));
  return nullptr;
}

// "http://127.0.0.1:PORT" and nothing else: a test's own site on this machine.
bool is_loopback_origin(std::string_view text) {
  auto url = shell::parse_url(text);
  return url && url.value().scheme == "http" && url.value().host == "127.0.0.1" && url.value().port &&
         url.value().path == "/" && !text.ends_with('/');
}

std::optional<std::string> option_value(std::string_view arg, std::string_view name) {
  // The "=" must follow the name directly, which keeps "--self-test-timeout=5" from being read as
  // "--self-test". "--self-test=" gives an empty value, not none.
  if (!arg.starts_with(name) || arg.size() <= name.size() || arg[name.size()] != '=') return std::nullopt;
  return std::string(arg.substr(name.size() + 1));
}

}  // namespace

shell::Result<LaunchOptions> parse_launch_options(std::span<const char* const> args) {
  LaunchOptions options;
  std::optional<std::string> script_path;
  std::optional<std::string> screenshot;
  std::vector<std::string> frame_sources;
  std::optional<std::string> timeout;
  // The first argument is the program's name and is skipped; an empty span is left alone, since an
  // offset of 1 would be out of range. For repeated options the last value counts, except for
  // frame sources, which add up.
  for (const char* raw : args.subspan(args.empty() ? 0 : 1)) {
    if (raw == nullptr) continue;
    const std::string_view arg(raw);
    if (auto value = option_value(arg, "--self-test")) script_path = std::move(value);
    if (auto value = option_value(arg, "--screenshot")) screenshot = std::move(value);
    if (auto value = option_value(arg, "--self-test-frame-src")) frame_sources.push_back(std::move(*value));
    if (auto value = option_value(arg, "--self-test-timeout")) timeout = std::move(value);
  }
  // Without a script this is a normal launch, and a screenshot or frame source is an error because
  // nothing would use it.
  if (!script_path) {
    if (screenshot) return shell::fail("--screenshot needs --self-test");
    if (!frame_sources.empty()) return shell::fail("--self-test-frame-src needs --self-test");
    return options;
  }
  for (const std::string& source : frame_sources) {
    if (!is_loopback_origin(source)) return shell::fail("--self-test-frame-src takes a loopback origin: " + source);
  }
  std::ifstream in(*script_path, std::ios::binary);
  if (!in) return shell::fail("cannot read self-test script " + *script_path);
  std::ostringstream text;
  text << in.rdbuf();
  SelfTestOptions self_test;
  self_test.script = text.str();
  if (screenshot) self_test.screenshot = std::filesystem::path(*screenshot);
  self_test.frame_sources = std::move(frame_sources);
  if (timeout) {
    char* end = nullptr;
    const long seconds = std::strtol(timeout->c_str(), &end, 10);
    // The empty text needs its own test, as strtol then stops at the terminating zero as if all
    // were read. "40s" fails on the "s", and an overflowing number is clamped to a value outside
    // the range.
    if (timeout->empty() || *end != '\0' || seconds <= 0 || seconds > 3600) {
      return shell::fail("--self-test-timeout needs a number of seconds from 1 to 3600");
    }
    self_test.timeout = std::chrono::seconds(seconds);
  }
  options.self_test = std::move(self_test);
  return options;
}

shell::Builder make_builder(shell::SetupHook setup) {
  shell::Builder builder;
  builder.plugin(std::make_unique<shell::LocalhostPlugin>(kLocalServerPort))
      .plugin(std::make_unique<shell::OpenerPlugin>())
      .plugin(std::make_unique<shell::DialogPlugin>())
      .plugin(std::make_unique<shell::UpdaterPlugin>())
      .plugin(shell::LogPlugin::Builder().level(spdlog::level::info).build())
      .setup(setup)
      .invoke_handler(&invoke_handler);
  return builder;
}

shell::Result<shell::Result<shell::AppContext>> run_context_thread(ContextFactory factory,
                                                                   shell::AssetRecord assets) {
  // Shared by every failure before the thread runs; these become the outer error.
  const auto cannot_create = [] {
    return shell::fail("context generator: cannot create a thread with an 8 MiB stack");
  };
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return cannot_create();
  const bool sized = pthread_attr_setstacksize(&attr, kContextThreadStackBytes) == 0;
  ContextJob job{factory, assets, std::nullopt};
  pthread_t thread{};
  // If the stack size was refused, no thread is started at all, so the factory never runs on a
  // smaller stack than asked for.
  const bool started = sized && pthread_create(&thread, &attr, &context_thread_main, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return cannot_create();
  // The job may be read only after the join, which also guarantees that `result` has been filled.
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

void run_with(ContextFactory factory, shell::AssetRecord assets, const LaunchOptions& options) {
  shell::SetupHook setup = &setup_main_window;
  shell::BackendOptions backend_options;
  if (options.self_test) {
    // The self-test is armed before the app is built, ahead of the setup hook that belongs to it.
    arm_self_test(*options.self_test);
    setup = &setup_main_window_with_self_test;
    backend_options.echo_console_messages = true;
    backend_options.loopback_only = true;
  }
  shell::Builder builder = make_builder(setup);
  // Given after make_builder has set the normal handler, so the order of these two steps matters.
  if (options.self_test) builder.invoke_handler(&self_test_invoke_handler);

  auto outcome = run_context_thread(factory, assets);
  // Two layers are opened in turn: first whether the thread started, then whether the factory
  // succeeded.
  if (!outcome) fatal(outcome.error());
  auto context = std::move(outcome).value();
  if (!context) fatal("context generator: the generated context failed during its creation: " + context.error());
  if (options.self_test) {
    // The policy has to be extended now, as the context is moved into the app below.
    for (const std::string& source : options.self_test->frame_sources) {
      admit_frame_source(context.value().config.security.csp, source);
    }
  }

  auto app = std::move(builder).build(std::move(context).value(), shell::gtk::make_backend(backend_options));
  if (!app) fatal("error while running Pavix Music: " + app.error());
  // The event loop's result becomes the exit code of the process.
  const int code = shell::run_to_end(std::move(app).value());
  std::fflush(stdout);
  std::exit(code);
}

}  // namespace app
