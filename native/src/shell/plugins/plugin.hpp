#pragma once
// A plugin of the shell: registered on the builder, initialised in
// registration order when the application is built.
#include <string_view>

#include "shell/result.hpp"

namespace shell {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  // A failure stops the build of the application.
  virtual Status initialize(App& app) = 0;
};

}  // namespace shell
