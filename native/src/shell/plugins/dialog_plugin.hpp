#pragma once
// Native file dialogs for the web UI. Its commands are registered by the
// command layer; initialising needs nothing.
#include "shell/plugins/plugin.hpp"

namespace shell {

class DialogPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "dialog"; }
  Status initialize(App&) override { return Unit{}; }
};

}  // namespace shell
