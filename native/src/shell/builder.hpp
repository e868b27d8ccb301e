#pragma once
// Assembles an application: plugins in order, the setup hook and the command
// handler; then builds it from an application context.
#include <memory>
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace shell {

class Builder {
 public:
  Builder() = default;
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(InvokeHandler handler);

  [[nodiscard]] std::vector<std::string_view> plugin_names() const;
  [[nodiscard]] const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

  // Hands the plugins and hooks over to a new application (the builder is
  // left empty) and initialises the plugins in registration order, then the
  // shell's own parts.
  Result<std::unique_ptr<App>> build(AppContext context, std::unique_ptr<WebviewBackend> backend);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_ = nullptr;
  InvokeHandler invoke_handler_;
};

}  // namespace shell
