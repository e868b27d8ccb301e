/*
 * Joins the web view backend, plugins, command handler and task runtime into one application and
 * carries it from start to exit or restart. A page's message enters through the receiver set in
 * the constructor, passes the secret and origin checks and ends at a handler holding its
 * responder. Events go the other way, as scripts evaluated in the listening windows. Windows and
 * listeners belong to the event loop, so work from other threads is posted there with a weak
 * reference to lifeline_. Call initialize() before run(), which relies on its finding about
 * another instance.
 */
#include "shell/app.hpp"

#include <cstdio>
#include <exception>
#include <utility>

#include "shell/ipc/bridge.hpp"
#include "shell/ipc/core_commands.hpp"
#include "shell/ipc/permissions.hpp"
#include "shell/logging.hpp"

namespace shell {
namespace {

// The text a call is rejected with when its command threw; called from
// inside a catch block.
std::string thrown_text(const std::string& command) {
  try {
    // Rethrows the exception being handled so that it can be sorted by type here; with none in
    // flight this would call std::terminate.
    throw;
  } catch (const std::exception& error) {
    return command + " failed: " + error.what();
  } catch (...) {
    return command + " failed: unknown error";
  }
}

}  // namespace

// Members are built in the order the class declares them, and some read earlier ones: data_dir_
// needs backend_ and context_, and scope_folders() needs data_dir_. Declaring asset_scope_folders_
// before data_dir_ would read a path that does not exist yet. The parameters are already moved
// from, so the members are used instead.
App::App(AppContext context, std::unique_ptr<WebviewBackend> backend, std::vector<std::unique_ptr<Plugin>> plugins,
         SetupHook setup, InvokeHandler invoke_handler)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      plugins_(std::move(plugins)),
      setup_(setup),
      invoke_handler_(std::move(invoke_handler)),
      data_dir_(backend_->user_data_dir() / context_.config.identifier),
      asset_scope_folders_(resolve_scope_folders(context_.config.security.asset_protocol.scope, scope_folders())),
      runtime_(std::make_unique<Runtime>(kRuntimeThreads)) {
  if (auto image = current_process_image()) process_image_ = std::move(image).value();
  // Without a secret no call is ever accepted.
  if (auto secret = make_ipc_secret()) ipc_secret_ = std::move(secret).value();
  // The callbacks below capture `this`; the weak reference turns them into no-ops once the
  // destructor has reset lifeline_.
  std::weak_ptr<int> alive = lifeline_;
  backend_->set_ipc_receiver(IpcReceiver{
      [this, alive](const IpcMessage& message, Responder::Deliver deliver) {
        if (alive.expired()) return;
        receive_ipc(message, Responder(std::move(deliver)));
      },
      [this, alive](const std::string& label) {
        if (!alive.expired()) events_.drop_window(label);
      }});
}

ScopeFolders App::scope_folders() const {
  ScopeFolders folders = backend_->scope_folders();
  // Set here because the app's own folder includes the identifier from its configuration.
  folders.app_data = data_dir_;
  return folders;
}

App::~App() {
  // Running tasks end first, queued ones are dropped with their responders.
  runtime_->stop();
  // From here on, posted tasks and backend callbacks see an expired reference and leave the
  // members alone while the windows close.
  lifeline_.reset();
  // Windows go before the backend that made them.
  windows_.clear();
  // Their pages are gone: calls kept unanswered can go now.
  std::lock_guard lock(unanswered_mutex_);
  unanswered_.clear();
}

Status App::initialize() {
  backend_->set_identity(context_.config.product_name, context_.config.identifier);
  if (backend_->claim_instance(context_.config.identifier) == InstanceClaim::another_running) {
    // Not an error: the caller gets success, no plugin is initialised, and run() later returns 0
    // without starting the loop.
    another_instance_ = true;
    return Unit{};
  }
  // The first failure ends the start: later plugins and the backend's init() are not reached.
  for (const auto& plugin : plugins_) {
    if (auto status = plugin->initialize(*this); !status) {
      std::string message = "plugin " + std::string(plugin->name()) + " failed to initialise: " + status.error();
      backend_->show_error_dialog(context_.config.product_name, context_.config.product_name + " cannot start",
                                  message);
      return fail(std::move(message));
    }
  }
  return backend_->init(context_.default_window_icon);
}

// The returned pointer is owned by windows_, which is emptied only in the destructor, so it stays
// valid as long as the app. A closed window therefore keeps its label, and a second one with that
// label is refused.
Result<Window*> App::create_window(const WindowConfig& config) {
  if (config.label.empty()) return fail("a window needs a label");
  if (window(config.label) != nullptr) return fail("a window labelled `" + config.label + "` already exists");
  const WebviewProfile profile{data_dir_, backend_->user_cache_dir() / context_.config.identifier, asset_access_};
  // The bridge serves only documents of the origin the window was opened on.
  const auto origin = origin_of(config.url.text());
  // An address without an origin gets an empty script and no entry in window_origins_, so
  // receive_ipc() refuses its calls too.
  const std::string script = origin ? bridge_script(ipc_secret_, *origin) : std::string();
  auto created = backend_->create_window(config, profile, script);
  if (!created) return fail(created.error());
  if (origin) window_origins_[config.label] = *origin;
  windows_.push_back(std::move(created).value());
  Window* window = windows_.back().get();
  // The address is the one the window was opened on, so a reload returns there even if the page
  // has since navigated elsewhere.
  window->on_web_process_ended([this, label = config.label, home = config.url.text()](WebProcessEnd end) {
    web_process_ended(label, home, end);
  });
  return window;
}

void App::web_process_ended(const std::string& label, const std::string& home_url, WebProcessEnd end) {
  Window* ended = window(label);
  // A window that is already closed is neither reloaded nor reported to the listeners.
  if (ended == nullptr || !ended->is_open()) return;
  const auto log = logging::get("pavix_shell::window");
  const std::string why = describe(end);
  // The page's event listeners went with it.
  events_.drop_window(label);
  // Deaths are counted per window label, so one window's failures do not use up another's reloads.
  // With deaths at 0, 20 and 50 seconds the first two reload the page and the third shows the
  // error view.
  const bool give_up = web_process_deaths_[label].record(WebProcessDeaths::Clock::now()) ==
                       WebProcessDeaths::Verdict::give_up;
  if (!give_up) {
    log->warn("the web process of window {} ended ({}): loading its page again", label, why);
    ended->load_url(home_url);
  } else {
    log->error("the web process of window {} ended ({}) for the third time within a minute: showing the error view",
               label, why);
    ended->show_error_view(ErrorView{
        context_.config.product_name + " stopped working",
        "The player's page ended three times within a minute: " + why + ". It is not started again on its own.",
        "Reload",
        [this, label, home_url] {
          // Cleared before loading, so that a further death counts as the first again. The window
          // is looked up anew by its label rather than through a kept pointer.
          web_process_deaths_[label].reset();
          if (Window* again = window(label)) again->load_url(home_url);
        }});
  }
  // Told last, when the reload or the error view has already been requested; the self-test presses
  // the view's button from such a listener.
  for (const auto& listener : web_process_listeners_) listener(WebProcessEnded{label, end, give_up});
}

// Closed windows are found as well, so callers that want to use the page also test is_open().
Window* App::window(std::string_view label) const {
  for (const auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

// False means that no handler is set or that the handler does not know the command; receive_ipc()
// answers both as command not found.
bool App::invoke(Invoke& call) { return invoke_handler_ && invoke_handler_(*this, call); }

void App::receive_ipc(const IpcMessage& message, Responder responder) {
  auto read = read_bridge_message(message.body, ipc_secret_);
  if (!read) {
    responder.reject(read.error());
    return;
  }
  // The call gets a copy of the responder, because a handler may move the call into a task while
  // the rejections below still need one.
  Invoke call{std::move(read.value().command), std::move(read.value().args), message.window_label,
              message.page_url, responder};
  const auto own = window_origins_.find(message.window_label);
  const auto page_origin = origin_of(message.page_url);
  // The secret alone is not enough: a window that has navigated to another origin is refused here,
  // before any command runs.
  if (own == window_origins_.end() || !page_origin || *page_origin != own->second) {
    responder.reject("IPC call refused: " + call.command + " is not callable from this page");
    return;
  }
  try {
    if (!call.command.starts_with("plugin:")) {
      // The program's own commands skip the permission check. A handler that returns false must
      // leave the call intact, as its command name is still read for the message.
      if (!invoke(call)) responder.reject(command_not_found_message(call.command));
      return;
    }
    if (!context_.permissions) {
      responder.reject(call.command + " not allowed: the application has no permission data");
      return;
    }
    const auto allowed =
        check_command(*context_.permissions, call.command, CallOrigin{message.window_label, message.page_url, false});
    if (!allowed) {
      responder.reject(allowed.error());
      return;
    }
    if (!run_shell_command(*this, call)) responder.reject(not_supported_message(call.command));
  } catch (...) {
    // Keeps a throwing command from unwinding into the backend that delivered the message, and
    // gives the page an answer.
    responder.reject(thrown_text(call.command));
  }
}

void App::spawn_call(Invoke call, std::function<void(Invoke&)> task) {
  // The closure owns the call, which therefore outlives the handler that started it. The lambda is
  // mutable because the task receives the call by non-const reference.
  spawn([task_call = std::move(call), task = std::move(task)]() mutable {
    try {
      task(task_call);
    } catch (...) {
      task_call.responder.reject(thrown_text(task_call.command));
    }
  });
}

void App::emit(std::string event, nlohmann::ordered_json payload, std::optional<std::string> target) {
  std::weak_ptr<int> alive = lifeline_;
  // Everything is moved into the posted task, since the caller may have returned before the loop
  // reaches it.
  backend_->post([this, alive, event = std::move(event), payload = std::move(payload), target = std::move(target)] {
    if (!alive.expired()) deliver_event(event, target, payload);
  });
}

void App::evaluate_in_window(std::string label, std::string script, std::function<void(bool found)> done) {
  std::weak_ptr<int> alive = lifeline_;
  backend_->post([this, alive, label = std::move(label), script = std::move(script), done = std::move(done)] {
    if (alive.expired()) return;
    Window* to = window(label);
    // A closed window counts as not found: the script is skipped and `done` receives false.
    const bool found = to != nullptr && to->is_open();
    if (found) to->evaluate_script(script);
    if (done) done(found);
  });
}

void App::deliver_event(const std::string& event, const std::optional<std::string>& target,
                        const nlohmann::ordered_json& payload) {
  // One script is evaluated per listener, not per window: three listeners, two of them in the same
  // window, make three scripts.
  for (const auto& delivery : events_.reached(event, target)) {
    Window* to = window(delivery.window_label);
    if (to == nullptr || !to->is_open()) continue;
    to->evaluate_script(callback_script(delivery.handler, event_message(event, delivery.listener_id, payload)));
  }
}

int App::run() {
  if (another_instance_) return 0;
  return backend_->run([this] {
    if (setup_ == nullptr) return;
    if (auto status = setup_(*this); !status) {
      std::fprintf(stderr, "error while setting up the application: %s\n", status.error().c_str());
      // This callback has no way to return the error from run(), so it is printed and 101 is
      // passed to quit() as the exit code.
      backend_->quit(101);
    }
  });
}

void App::restart() {
  std::weak_ptr<int> alive = lifeline_;
  backend_->post([this, alive] {
    if (alive.expired()) return;
    // Set before quitting, because run_to_end() reads it as soon as the loop has returned; without
    // it the program would simply exit with 0.
    restart_requested_ = true;
    backend_->quit(0);
  });
}

void App::keep_unanswered(Responder call) {
  // Runtime threads add calls here, as the update command does, so the list needs its own lock.
  std::lock_guard lock(unanswered_mutex_);
  unanswered_.push_back(std::move(call));
}

int run_to_end(std::unique_ptr<App> app) {
  const int code = app->run();
  std::optional<ProcessImage> image;
  // Copied out now, because the image belongs to the app destroyed below.
  if (app->restart_requested()) image = app->process_image();
  const bool restart = app->restart_requested();
  // Must precede the replacement of the process, which would run no destructors; the flushes
  // follow because buffered output would be lost as well.
  app.reset();
  std::fflush(stdout);
  std::fflush(stderr);
  if (!restart) return code;
  if (!image) {
    std::fprintf(stderr, "cannot restart: the program's executable is unknown\n");
    return 1;
  }
  // Returns only on failure, so the result is read as an error without a test.
  const auto failed = exec_process_image(*image);
  std::fprintf(stderr, "%s\n", failed.error().c_str());
  return 1;
}

// Gathers settings in config_ and touches the app only in build(). The setters return the builder
// for chaining, and the app must outlive it.
WindowBuilder::WindowBuilder(App& app, std::string label, Url url) : app_(app) {
  config_.label = std::move(label);
  config_.url = std::move(url);
}

WindowBuilder& WindowBuilder::title(std::string title) {
  config_.title = std::move(title);
  return *this;
}

WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  config_.inner_size = LogicalSize{width, height};
  return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
  config_.min_inner_size = LogicalSize{width, height};
  return *this;
}

WindowBuilder& WindowBuilder::center() {
  config_.center = true;
  return *this;
}

WindowBuilder& WindowBuilder::resizable(bool resizable) {
  config_.resizable = resizable;
  return *this;
}

WindowBuilder& WindowBuilder::user_agent(std::string user_agent) {
  config_.user_agent = std::move(user_agent);
  return *this;
}

// Adds to a list, so repeated calls accumulate in order, whereas a repeated title() or
// inner_size() replaces the earlier value.
WindowBuilder& WindowBuilder::initialization_script(std::string script) {
  config_.initialization_scripts.push_back(std::move(script));
  return *this;
}

WindowBuilder& WindowBuilder::devtools(bool enabled) {
  config_.devtools = enabled;
  return *this;
}

WindowBuilder& WindowBuilder::navigation_origin(std::string url) {
  config_.navigation_origins.push_back(std::move(url));
  return *this;
}

// config_ is not moved from, so the builder keeps its settings; building again after a success
// fails on the duplicate label.
Result<Window*> WindowBuilder::build() { return app_.create_window(config_); }

}  // namespace shell
