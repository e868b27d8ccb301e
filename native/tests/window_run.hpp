#pragma once
// Runs of the real program in a virtual X server for the window tests, their
// fixture, and the loopback stand-ins they talk to as child processes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
#include "files.hpp"
#include "port_lock.hpp"
#include "process.hpp"

extern char** environ;

namespace window_run {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test_support::shell_quote;

// Helper programs here report errors on standard error: keep them with the output.
inline test_support::CommandOutput run_command(const std::string& command) {
  return test_support::run_command(command, true);
}

using test_support::read_file;

// The loopback content host (tests/fakes/content-host.mjs) as a child
// process; stopped when it goes out of scope.
class ContentHost {
 public:
  ContentHost(const fs::path& dir, std::vector<std::string> paths)
      : url_file_(dir / "host-url"), counts_file_(dir / "host-counts.json") {
    const std::string runner = std::string(PAVIX_TESTS_DIR) + "/app/content_host_runner.mjs";
    std::vector<std::string> args = {"node", runner, url_file_.string(), counts_file_.string()};
    args.insert(args.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "node", nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return;
    }
    // Generating its files takes a moment; bounded.
    for (int i = 0; i < 600 && base_url_.empty(); ++i) {
      if (fs::exists(url_file_)) {
        base_url_ = read_file(url_file_);
        while (!base_url_.empty() && base_url_.back() == '\n') base_url_.pop_back();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  }
  ContentHost(const ContentHost&) = delete;
  ContentHost& operator=(const ContentHost&) = delete;
  ~ContentHost() { stop(); }

  [[nodiscard]] const std::string& base_url() const { return base_url_; }

  // Stops the host; the requests it saw per path.
  Json stop() {
    if (pid_ <= 0) return Json(nullptr);
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return Json::parse(read_file(counts_file_), nullptr, false);
  }

 private:
  fs::path url_file_;
  fs::path counts_file_;
  pid_t pid_ = -1;
  std::string base_url_;
};

// The test build's executable.
inline const fs::path kProgramFile = fs::path(PAVIX_BINARY_DIR) / "pavix-music";

// One run of the program in a virtual X server with the given script (the
// constants first, then the files of native/tests/app in order).
struct ProgramRun {
  int code = -1;
  std::string out;
  Json report;
};

// Writes the script of a run to `base`/`name`.js: the constants first, then
// the files of native/tests/app in order. Its path.
inline fs::path write_script(const fs::path& base, const std::string& name, const Json& constants,
                             const std::vector<std::string>& script_files) {
  std::string script;
  for (const auto& [key, value] : constants.items()) script += "const " + key + " = " + value.dump() + ";\n";
  for (const std::string& file : script_files) script += read_file(fs::path(PAVIX_TESTS_DIR) / "app" / file);
  const fs::path script_file = base / (name + ".js");
  std::ofstream(script_file, std::ios::binary) << script;
  return script_file;
}

// The start of the shell command of a run under `base`, up to the program:
// the same home, data, cache and configuration folders on every run, the
// variables `more_env` ("NAME=value ..." after a space), and a virtual X
// server, the whole bounded to `seconds`.
inline std::string in_virtual_display(const fs::path& base, int seconds, const std::string& more_env = {}) {
  return "env HOME=" + shell_quote((base / "home").string()) + " XDG_DATA_HOME=" + shell_quote((base / "data").string()) +
         " XDG_CACHE_HOME=" + shell_quote((base / "cache").string()) +
         " XDG_CONFIG_HOME=" + shell_quote((base / "config").string()) + " LSAN_OPTIONS=suppressions=" +
         shell_quote(std::string(PAVIX_TESTS_DIR) + "/app/lsan.supp") + more_env + " timeout " + std::to_string(seconds) +
         " " + test_support::xvfb_run() + " -s '-screen 0 1280x1024x24' ";
}

// The shell command of one run of the program (see run_program).
inline std::string program_command(const fs::path& base, const std::string& name, const Json& constants,
                                   const std::vector<std::string>& script_files,
                                   const std::optional<fs::path>& screenshot, int script_seconds,
                                   const std::string& beside, const std::string& asan_options) {
  const fs::path script_file = write_script(base, name, constants, script_files);

  // Options of the sanitizer's run time for this run, after any the environment gives.
  std::string sanitizer;
  if (!asan_options.empty()) {
    const char* given = std::getenv("ASAN_OPTIONS");
    sanitizer = " ASAN_OPTIONS=" + shell_quote((given != nullptr && *given != '\0' ? std::string(given) + ":" : "") + asan_options);
  }
  std::string command = in_virtual_display(base, script_seconds + 40, sanitizer + " NO_AT_BRIDGE=1");
  std::string program = shell_quote(kProgramFile.string()) +
                        " --self-test=" + shell_quote(script_file.string()) +
                        " --self-test-timeout=" + std::to_string(script_seconds);
  if (screenshot) program += " --screenshot=" + shell_quote(screenshot->string());
  // A command beside the program (a driver of its dialogs) runs in the same display.
  command += beside.empty() ? program : "sh -c " + shell_quote("(" + beside + ") & exec " + program);
  return command;
}

// The report line of a run's output.
inline Json report_of(const std::string& out) {
  const auto start = out.find("SELFTEST ");
  if (start == std::string::npos) return Json();
  return Json::parse(out.substr(start + 9, out.find('\n', start) - start - 9), nullptr, false);
}

// Runs a shell command that starts the program: its exit code, output and report.
inline ProgramRun run_reported(const std::string& command) {
  ProgramRun run;
  const auto result = run_command(command);
  run.code = result.exit_code;
  run.out = result.out;
  run.report = report_of(run.out);
  return run;
}

inline ProgramRun run_program(const fs::path& base, const std::string& name, const Json& constants,
                       const std::vector<std::string>& script_files, const std::optional<fs::path>& screenshot = {},
                       int script_seconds = 40, const std::string& beside = {},
                       const std::string& asan_options = {}) {
  return run_reported(program_command(base, name, constants, script_files, screenshot, script_seconds, beside, asan_options));
}

// A run of the program that the test watches while it runs: its output line
// by line, and its processes (the web engine's among them).
class WatchedRun {
 public:
  explicit WatchedRun(const std::string& command) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(out[1], STDERR_FILENO);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    if (pid_ < 0) {
      ::close(out[0]);
      return;
    }
    reader_ = std::thread([this, fd = out[0]] {
      char buffer[4096];
      for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(mutex_);
        out_.append(buffer, static_cast<std::size_t>(got));
        changed_.notify_all();
      }
      ::close(fd);
      std::lock_guard lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    });
  }
  WatchedRun(const WatchedRun&) = delete;
  WatchedRun& operator=(const WatchedRun&) = delete;
  ~WatchedRun() {
    if (pid_ > 0 && !waited_) {
      ::kill(-pid_, SIGTERM);
      finish();
    }
    if (reader_.joinable()) reader_.join();
  }

  // Waits until the output holds `text` after `from`; where it starts, or
  // nothing when the run ended or the time ran out first.
  std::optional<std::size_t> wait_for(const std::string& text, std::chrono::milliseconds limit, std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    std::optional<std::size_t> found;
    changed_.wait_for(lock, limit, [&] {
      if (const auto at = out_.find(text, from); at != std::string::npos) found = at;
      return found.has_value() || ended_;
    });
    return found;
  }

  // The web engine's web processes among the run's processes.
  [[nodiscard]] std::vector<pid_t> web_processes() const {
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, std::string> name;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string file = entry.path().filename().string();
      if (file.empty() || file.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = read_file(entry.path() / "stat");
      const auto open = stat.find('(');
      const auto close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
      const pid_t pid = std::stoi(file);
      name[pid] = stat.substr(open + 1, close - open - 1);
      parent[pid] = std::atoi(stat.c_str() + close + 4);
    }
    std::vector<pid_t> found;
    for (const auto& [pid, comm] : name) {
      if (!comm.starts_with("WebKitWebProces")) continue;
      for (pid_t up = parent[pid]; up > 1; up = parent.count(up) ? parent[up] : 0) {
        if (up == pid_) {
          found.push_back(pid);
          break;
        }
      }
    }
    return found;
  }

  // Waits for the run to end: its exit code, output and report.
  ProgramRun finish() {
    ProgramRun run;
    if (pid_ > 0 && !waited_) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      waited_ = true;
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (reader_.joinable()) reader_.join();
    run.code = code_;
    run.out = out_;
    run.report = report_of(out_);
    return run;
  }

  [[nodiscard]] std::string output() const {
    std::lock_guard lock(mutex_);
    return out_;
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  int code_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_;
  bool ended_ = false;
};

// The run exited 0 with a report that says it succeeded.
inline ::testing::AssertionResult ran(const ProgramRun& run) {
  if (run.code != 0) return ::testing::AssertionFailure() << "exit code " << run.code << "\n" << run.out;
  if (!run.report.is_object()) return ::testing::AssertionFailure() << "no report\n" << run.out;
  if (!run.report.value("ok", false)) return ::testing::AssertionFailure() << run.report.dump(2);
  return ::testing::AssertionSuccess();
}

// A test that starts the program: it holds the machine's port-3001 lock for
// as long as it runs, and has a scratch folder `base_` for the runs' home,
// data, cache and configuration folders.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(port_.ok()) << port_.error(); }

  const test_support::Port3001Lock port_;
  const test_support::ScratchDir dir_;
  const fs::path base_ = fs::canonical(dir_.path());
};

// A stand-in of tests/fakes that prints its base URL when started with
// "--port 0"; stopped when it goes out of scope.
class StandIn {
 public:
  StandIn(const fs::path& dir, const std::string& script)
      : out_(dir / (fs::path(script).stem().string() + ".out")),
        command_("exec node " + shell_quote(std::string(PAVIX_TESTS_DIR) + "/../../tests/fakes/" + script) +
                 " --port 0 > " + shell_quote(out_.string())) {
    for (int i = 0; i < 200 && base_url_.empty(); ++i) {
      const std::string text = read_file(out_);
      if (const auto end = text.find('\n'); end != std::string::npos) {
        base_url_ = text.substr(0, end);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  }
  [[nodiscard]] const std::string& base_url() const { return base_url_; }

 private:
  fs::path out_;
  test_support::BackgroundCommand command_;
  std::string base_url_;
};

}  // namespace window_run
