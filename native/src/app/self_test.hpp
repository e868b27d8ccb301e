#pragma once
// Self-test mode of the executable: once window "main" has loaded its first
// document, run a script in it, report the result with the window's native
// facts as one "SELFTEST {json}" line on standard output, optionally save a
// snapshot, and quit (0 when the script succeeded, 1 on a script error or
// after 40 seconds without an outcome). A script whose result holds
// "awaitLanding": PREFIX is followed until the window commits to a document
// whose address starts with PREFIX; the report names that address (as asked
// for, fragment included) under "landed", and every document committed to
// after the first under "loads"; a "landingScript" in the result then runs in
// that document like the first script, its result under "landing"; it may
// ask for the same again. A result holding "afterErrorView": SCRIPT prints
// "SELFTEST-AWAITING-ERROR-VIEW" and waits until the page's web process has
// died for good and the error view shows (the report's "errorView", with a
// snapshot of it beside the screenshot), presses its Reload button and runs
// SCRIPT in the page that comes back, as a landing script. Each death of the
// web process prints "SELFTEST-WEB-PROCESS-ENDED <count> reloaded|error-view".
// Each move of the window with the pointer that begins prints
// "SELFTEST-MOVE-STARTED <label>" at once.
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
