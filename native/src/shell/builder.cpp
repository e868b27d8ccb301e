/*
 * Gathers plugins and hooks through chained setters, then moves them into a new App and returns it
 * only once its initialize() has succeeded.
 */
#include "shell/builder.hpp"

#include <utility>

namespace shell {

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = hook;
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

std::vector<std::string_view> Builder::plugin_names() const {
  std::vector<std::string_view> names;
  for (const auto& plugin : plugins_) names.push_back(plugin->name());
  return names;
}

Result<std::unique_ptr<App>> Builder::build(AppContext context, std::unique_ptr<WebviewBackend> backend) {
  // Both checks come before anything is moved out, so a refusal here leaves the plugins and the
  // handler still in the builder.
  if (!context.assets) return fail("the application context holds no assets");
  if (!backend) return fail("no web-view backend");
  auto app = std::make_unique<App>(std::move(context), std::move(backend), std::move(plugins_), setup_,
                                   std::move(invoke_handler_));
  // On failure the local pointer destroys the partly initialised application; the caller gets only
  // the error.
  if (auto status = app->initialize(); !status) return fail(status.error());
  return app;
}

}  // namespace shell
