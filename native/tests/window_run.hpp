#pragma once
// Runs of the real program in a virtual X server for the window tests, and
// the loopback stand-ins they talk to, as child processes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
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

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
        base_url_ = read_text(url_file_);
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
    return Json::parse(read_text(counts_file_), nullptr, false);
  }

 private:
  fs::path url_file_;
  fs::path counts_file_;
  pid_t pid_ = -1;
  std::string base_url_;
};

// One run of the program in a virtual X server with the given script (the
// constants first, then the files of native/tests/app in order).
struct ProgramRun {
  int code = -1;
  std::string out;
  Json report;
};

inline ProgramRun run_program(const fs::path& base, const std::string& name, const Json& constants,
                       const std::vector<std::string>& script_files, const std::optional<fs::path>& screenshot = {},
                       int script_seconds = 40, const std::string& beside = {},
                       const std::string& asan_options = {}) {
  const std::string tests = PAVIX_TESTS_DIR;
  std::string script;
  for (const auto& [key, value] : constants.items()) script += "const " + key + " = " + value.dump() + ";\n";
  for (const std::string& file : script_files) script += read_text(fs::path(tests) / "app" / file);
  const fs::path script_file = base / (name + ".js");
  std::ofstream(script_file, std::ios::binary) << script;

  // Options of the sanitizer's run time for this run, after any the environment gives.
  std::string sanitizer;
  if (!asan_options.empty()) {
    const char* given = std::getenv("ASAN_OPTIONS");
    sanitizer = " ASAN_OPTIONS=" + shell_quote((given != nullptr && *given != '\0' ? std::string(given) + ":" : "") + asan_options);
  }
  // The same home, data, cache and configuration folders on every run.
  std::string command =
      "env HOME=" + shell_quote((base / "home").string()) + " XDG_DATA_HOME=" + shell_quote((base / "data").string()) +
      " XDG_CACHE_HOME=" + shell_quote((base / "cache").string()) +
      " XDG_CONFIG_HOME=" + shell_quote((base / "config").string()) + " LSAN_OPTIONS=suppressions=" +
      shell_quote(tests + "/app/lsan.supp") + sanitizer + " NO_AT_BRIDGE=1 timeout " + std::to_string(script_seconds + 40) +
      " xvfb-run -a -s '-screen 0 1280x1024x24' ";
  std::string program = shell_quote(std::string(PAVIX_BINARY_DIR) + "/pavix-music") +
                        " --self-test=" + shell_quote(script_file.string()) +
                        " --self-test-timeout=" + std::to_string(script_seconds);
  if (screenshot) program += " --screenshot=" + shell_quote(screenshot->string());
  // A command beside the program (a driver of its dialogs) runs in the same display.
  command += beside.empty() ? program : "sh -c " + shell_quote("(" + beside + ") & exec " + program);
  ProgramRun run;
  const auto result = run_command(command);
  run.code = result.exit_code;
  run.out = result.out;
  const auto start = run.out.find("SELFTEST ");
  if (start != std::string::npos) {
    run.report = Json::parse(run.out.substr(start + 9, run.out.find('\n', start) - start - 9), nullptr, false);
  }
  return run;
}

// The run exited 0 with a report that says it succeeded.
inline ::testing::AssertionResult ran(const ProgramRun& run) {
  if (run.code != 0) return ::testing::AssertionFailure() << "exit code " << run.code << "\n" << run.out;
  if (!run.report.is_object()) return ::testing::AssertionFailure() << "no report\n" << run.out;
  if (!run.report.value("ok", false)) return ::testing::AssertionFailure() << run.report.dump(2);
  return ::testing::AssertionSuccess();
}

// A stand-in of tests/fakes that prints its base URL when started with
// "--port 0"; stopped when it goes out of scope.
class StandIn {
 public:
  StandIn(const fs::path& dir, const std::string& script)
      : out_(dir / (fs::path(script).stem().string() + ".out")),
        command_("exec node " + shell_quote(std::string(PAVIX_TESTS_DIR) + "/../../tests/fakes/" + script) +
                 " --port 0 > " + shell_quote(out_.string())) {
    for (int i = 0; i < 200 && base_url_.empty(); ++i) {
      const std::string text = read_text(out_);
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
