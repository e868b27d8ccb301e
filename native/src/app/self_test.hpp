#pragma once
// Self-test mode of the executable: once window "main" has loaded its first
// document, run a script in it, report the result with the window's native
// facts as one "SELFTEST {json}" line on standard output, optionally save a
// snapshot, and quit (0 when the script succeeded, 1 on a script error or
// after 40 seconds without an outcome). A script whose result holds
// "awaitLanding": PREFIX is followed until a document whose address starts
// with PREFIX has loaded; the report names it under "landed", and every
// document loaded after the first under "loads".
#include "app/run.hpp"
#include "shell/app.hpp"

namespace app {

// Keeps the options for the setup hook below (which captures nothing).
void arm_self_test(SelfTestOptions options);

// `setup_main_window`, then the self-test on the window it made.
shell::Status setup_main_window_with_self_test(shell::App& app);

// The command handler of self-test runs: the program's commands, and
// "self_test_throw_in_task", whose task on the runtime throws.
bool self_test_invoke_handler(shell::App& app, shell::Invoke& call);

}  // namespace app
