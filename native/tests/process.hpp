#pragma once
// Running helper programs from tests (the app under xvfb-run, sox, ...).
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace test_support {

// Quotes a text as one word for /bin/sh.
inline std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct CommandOutput {
  int exit_code = -1;
  std::string out;
};

// Runs a shell command to its end; its exit code and standard output, with
// standard error too when `merge_stderr`.
inline CommandOutput run_command(const std::string& command, bool merge_stderr = false) {
  CommandOutput result;
  FILE* pipe = ::popen((merge_stderr ? command + " 2>&1" : command).c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace test_support
