#pragma once
// Opens URLs and files in the system's default handler. Its commands are
// registered by the command layer; initialising needs nothing.
#include "shell/plugins/plugin.hpp"

namespace shell {

class OpenerPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "opener"; }
  Status initialize(App&) override { return Unit{}; }
};

}  // namespace shell
