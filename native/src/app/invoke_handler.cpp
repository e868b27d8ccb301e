#include "app/invoke_handler.hpp"

namespace app {

// No commands are wired in yet: every name is left to the shell.
bool invoke_handler(shell::Invoke& /*call*/) { return false; }

}  // namespace app
