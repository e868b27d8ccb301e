#pragma once
// The running program as a process image (its executable and arguments), and
// the last step of a restart: replacing this process with that image.
#include <filesystem>
#include <string>
#include <vector>

#include "shell/result.hpp"

namespace shell {

struct ProcessImage {
  std::filesystem::path executable;
  std::vector<std::string> args;  // args[0] included
};

// Read from /proc/self at the time of the call.
Result<ProcessImage> current_process_image();

// Called after the application has been torn down: waits a bounded time for
// child processes (the web engine's) to end, lets no descriptor but the
// standard three pass on, and executes `image`. Returns only on failure.
Status exec_process_image(const ProcessImage& image);

}  // namespace shell
