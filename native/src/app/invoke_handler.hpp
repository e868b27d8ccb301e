#pragma once
// The program's command handler, handed to the shell's IPC bridge.
#include "shell/ipc.hpp"

namespace app {

// True when `call` names one of the program's commands and was taken.
bool invoke_handler(shell::Invoke& call);

}  // namespace app
