#include "shell/app.hpp"

#include <cstdio>
#include <utility>

namespace shell {

App::App(AppContext context, std::unique_ptr<WebviewBackend> backend, std::vector<std::unique_ptr<Plugin>> plugins,
         SetupHook setup, InvokeHandler invoke_handler)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      plugins_(std::move(plugins)),
      setup_(setup),
      invoke_handler_(std::move(invoke_handler)),
      data_dir_(backend_->user_data_dir() / context_.config.identifier),
      asset_scope_folders_(resolve_scope_folders(context_.config.security.asset_protocol.scope, backend_->scope_folders())) {}

App::~App() {
  // Windows go before the backend that made them.
  windows_.clear();
}

Status App::initialize() {
  for (const auto& plugin : plugins_) {
    if (auto status = plugin->initialize(*this); !status) {
      return fail("plugin " + std::string(plugin->name()) + " failed to initialise: " + status.error());
    }
  }
  return backend_->init(context_.default_window_icon);
}

Result<Window*> App::create_window(const WindowConfig& config) {
  if (config.label.empty()) return fail("a window needs a label");
  if (window(config.label) != nullptr) return fail("a window labelled `" + config.label + "` already exists");
  const WebviewProfile profile{data_dir_, backend_->user_cache_dir() / context_.config.identifier, asset_access_};
  auto created = backend_->create_window(config, profile);
  if (!created) return fail(created.error());
  windows_.push_back(std::move(created).value());
  return windows_.back().get();
}

Window* App::window(std::string_view label) const {
  for (const auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

bool App::invoke(Invoke& call) const { return invoke_handler_ && invoke_handler_(call); }

int App::run() {
  return backend_->run([this] {
    if (setup_ == nullptr) return;
    if (auto status = setup_(*this); !status) {
      std::fprintf(stderr, "error while setting up the application: %s\n", status.error().c_str());
      backend_->quit(101);
    }
  });
}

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

WindowBuilder& WindowBuilder::initialization_script(std::string script) {
  config_.initialization_scripts.push_back(std::move(script));
  return *this;
}

WindowBuilder& WindowBuilder::devtools(bool enabled) {
  config_.devtools = enabled;
  return *this;
}

Result<Window*> WindowBuilder::build() { return app_.create_window(config_); }

}  // namespace shell
