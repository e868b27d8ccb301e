#pragma once
// Running helper programs from tests (the app under xvfb-run, sox, ...).
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace test_support {

// Quotes a text as one word for /bin/sh.
inline std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// "xvfb-run" finding a free display. Each test process starts its search at
// numbers of its own, so that runs started at the same moment by tests running
// side by side do not both take the first free one; and each run of a process
// at a number of its own, because xvfb-run stops its server without waiting
// for it, and a server on its way out removes the socket of a new one that
// took its number.
inline std::string xvfb_run() {
  static std::atomic<unsigned> runs{0};
  const unsigned first = 100 + static_cast<unsigned>(::getpid() % 5900) * 10 + runs++ % 10;
  return "xvfb-run -a -n " + std::to_string(first);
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

// A helper program running beside a test (a loopback site of its own),
// in a process group of its own that ends with this object.
class BackgroundCommand {
 public:
  explicit BackgroundCommand(const std::string& command) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ > 0) ::setpgid(pid_, pid_);
  }
  ~BackgroundCommand() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;
  [[nodiscard]] bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// A static file server for `dir` on a loopback port the system picks: a fixed
// port could be held by another program's connection on a busy machine. It
// writes its port to `port_file` once it listens; stopped with this object.
class StaticSite {
 public:
  StaticSite(const std::string& dir, const std::string& port_file)
      : server_("exec python3 -c " + shell_quote(kServer) + " " + shell_quote(dir) + " " + shell_quote(port_file) +
                " >/dev/null 2>&1") {
    // Starting python takes a moment on a busy machine; bounded.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server_.started() && port_ == 0 && std::chrono::steady_clock::now() < until) {
      if (FILE* file = std::fopen(port_file.c_str(), "r")) {
        unsigned value = 0;
        if (std::fscanf(file, "%u", &value) == 1 && value > 0 && value < 65536) port_ = static_cast<std::uint16_t>(value);
        std::fclose(file);
      }
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // 0 when the server did not start.
  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  static constexpr const char* kServer =
      "import functools, http.server, os, sys\n"
      "directory, port_file = sys.argv[1], sys.argv[2]\n"
      "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=directory)\n"
      "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
      "with open(port_file + '.tmp', 'w') as out: out.write(str(server.server_address[1]))\n"
      "os.replace(port_file + '.tmp', port_file)\n"
      "server.serve_forever()\n";

  BackgroundCommand server_;
  std::uint16_t port_ = 0;
};

}  // namespace test_support
