// One instance per user, and a clear stop when the local server's port is
// taken: the real executable in a virtual X server, driven with xdotool.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
#include "port_lock.hpp"
#include "process.hpp"

namespace {

using nlohmann::json;
using test_support::ScratchDir;
using test_support::shell_quote;

// The environment of one run: its own data, cache and configuration folders.
std::string run_env(const ScratchDir& dir) {
  return "env XDG_DATA_HOME=" + shell_quote((dir.path() / "data").string()) +
         " XDG_CACHE_HOME=" + shell_quote((dir.path() / "cache").string()) +
         " XDG_CONFIG_HOME=" + shell_quote((dir.path() / "config").string()) + " LSAN_OPTIONS=suppressions=" +
         shell_quote(std::string(PAVIX_TESTS_DIR) + "/app/lsan.supp") + " ";
}

const std::string kProgram = PAVIX_BINARY_DIR "/pavix-music";

// Commands on the virtual display the first run printed ("XENV display xauthority").
class Display {
 public:
  explicit Display(const std::string& xenv_line) {
    std::istringstream fields(xenv_line.substr(5));
    std::string display;
    std::string xauthority;
    fields >> display >> xauthority;
    env_ = "env DISPLAY=" + shell_quote(display) + " XAUTHORITY=" + shell_quote(xauthority) + " ";
  }
  [[nodiscard]] const std::string& env() const { return env_; }
  std::string run(const std::string& command) const { return test_support::run_command(env_ + command, true).out; }
  // The first window whose title matches `pattern`, waiting up to ten seconds.
  std::string find_window(const std::string& pattern) const {
    for (int i = 0; i < 100; ++i) {
      std::istringstream ids(run("xdotool search --onlyvisible --name " + shell_quote(pattern)));
      std::string id;
      if (ids >> id && id.find_first_not_of("0123456789") == std::string::npos) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }

 private:
  std::string env_;
};

// Reads the run's output line by line, calling `on_line` for each.
template <typename OnLine>
int stream_run(const std::string& command, std::string& out, OnLine on_line) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char* raw = nullptr;
  std::size_t capacity = 0;
  for (ssize_t n = 0; (n = ::getline(&raw, &capacity, pipe)) > 0;) {
    const std::string line(raw, static_cast<std::size_t>(n));
    out += line;
    on_line(line);
  }
  std::free(raw);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A second launch brings the running window to the front and ends with 0;
// it starts nothing of its own.
TEST(InstanceWindowSelfTest, ASecondLaunchRaisesTheFirstWindowAndExitsWithZero) {
  const test_support::Port3001Lock port;
  ASSERT_TRUE(port.ok()) << port.error();
  ScratchDir dir;
  const std::string command = run_env(dir) + "timeout 120 " + test_support::xvfb_run() + " -s '-screen 0 1920x1080x24' " +
                              "sh -c 'echo \"XENV $DISPLAY $XAUTHORITY\"; exec \"$0\" --self-test=\"$1\"' " +
                              shell_quote(kProgram) + " " +
                              shell_quote(std::string(PAVIX_TESTS_DIR) + "/app/instance_selftest.js") + " 2>&1";
  std::string out;
  std::unique_ptr<Display> display;
  test_support::CommandOutput second;
  std::string main_window;
  std::string other_window;
  std::string focus_before;
  std::string focus_after;
  std::string stacking_after;
  std::unique_ptr<test_support::BackgroundCommand> other;
  const int code = stream_run(command, out, [&](const std::string& line) {
    if (line.rfind("XENV ", 0) == 0) display = std::make_unique<Display>(line);
    if (line.find("INSTANCE-READY") == std::string::npos || !display) return;
    main_window = display->find_window("^Pavix Music$");
    // Another window over it, with the focus.
    other = std::make_unique<test_support::BackgroundCommand>(display->env() +
                                                              "xmessage -title pavix-other 'another window'");
    other_window = display->find_window("^pavix-other$");
    display->run("xdotool windowraise " + other_window + " windowfocus --sync " + other_window);
    focus_before = display->run("xdotool getwindowfocus");
    // The second launch, on the same display and bus.
    second = test_support::run_command(display->env() + run_env(dir) + "timeout 30 " + shell_quote(kProgram), true);
    for (int i = 0; i < 100; ++i) {
      focus_after = display->run("xdotool getwindowfocus");
      if (focus_after != focus_before) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stacking_after = display->run("xwininfo -root -children");
  });
  other.reset();
  ASSERT_EQ(code, 0) << out;
  ASSERT_FALSE(main_window.empty()) << out;
  ASSERT_FALSE(other_window.empty()) << out;

  EXPECT_EQ(second.exit_code, 0) << second.out;
  EXPECT_EQ(second.out.find("error"), std::string::npos) << second.out;

  // The focus went from the other window back to window "main", which is on top.
  EXPECT_EQ(std::stoul(focus_before), std::stoul(other_window));
  EXPECT_EQ(std::stoul(focus_after), std::stoul(main_window)) << focus_after;
  const auto at = [&](const std::string& id) {
    std::ostringstream hex;
    hex << "0x" << std::hex << std::stoul(id) << " ";
    return stacking_after.find(hex.str());
  };
  ASSERT_NE(at(main_window), std::string::npos) << stacking_after;
  ASSERT_NE(at(other_window), std::string::npos) << stacking_after;
  // xwininfo lists the children from the top of the stack down.
  EXPECT_LT(at(main_window), at(other_window)) << stacking_after;

  const auto start = out.find("SELFTEST ");
  ASSERT_NE(start, std::string::npos) << out;
  const auto report = json::parse(out.substr(start + 9, out.find('\n', start) - start - 9), nullptr, false);
  ASSERT_TRUE(report.is_object()) << out;
  ASSERT_EQ(report.value("ok", false), true) << report.dump(2);
  const auto& page = report.at("result");
  EXPECT_EQ(page.at("hasFocus"), true) << page.dump();
  EXPECT_EQ(page.at("focusEvents").back(), "focus") << page.dump();
  EXPECT_EQ(page.at("href"), "http://localhost:3001/") << "the page was not reloaded";
}

// A listener of another program on the port: an error dialog names the
// reason; once it is closed the program ends with 101 and one line.
TEST(InstanceWindowSelfTest, APortHeldByAnotherProgramIsReportedInADialogThenExitsWith101) {
  const test_support::Port3001Lock port;
  ASSERT_TRUE(port.ok()) << port.error();
  struct Case {
    int family;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {AF_INET, "cannot serve on localhost:3001: cannot listen on 127.0.0.1:3001: Address already in use"},
      {AF_INET6, "cannot serve on localhost:3001: [::1]:3001: Address already in use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // The other program.
    const int fd = ::socket(c.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // Earlier runs may leave connections of the port in TIME_WAIT.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    int bound = -1;
    if (c.family == AF_INET) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(3001);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
      sockaddr_in6 address{};
      address.sin6_family = AF_INET6;
      address.sin6_port = htons(3001);
      address.sin6_addr = in6addr_loopback;
      bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    if (bound != 0 && c.family == AF_INET6) {
      ::close(fd);
      continue;  // no IPv6 loopback here
    }
    ASSERT_EQ(bound, 0);
    ASSERT_EQ(::listen(fd, 4), 0);

    ScratchDir dir;
    const std::string command = run_env(dir) + "timeout 120 " + test_support::xvfb_run() + " -s '-screen 0 1280x1024x24' " +
                                "sh -c 'echo \"XENV $DISPLAY $XAUTHORITY\"; exec \"$0\"' " + shell_quote(kProgram) +
                                " 2>&1";
    std::string out;
    std::string dialog;
    std::string geometry;
    const int code = stream_run(command, out, [&](const std::string& line) {
      if (line.rfind("XENV ", 0) != 0) return;
      const Display display(line);
      dialog = display.find_window("^Pavix Music$");
      if (dialog.empty()) return;
      geometry = display.run("xdotool getwindowgeometry " + dialog);
      display.run("xdotool windowfocus --sync " + dialog + " key Escape");
    });
    ::close(fd);
    EXPECT_FALSE(dialog.empty()) << "no dialog\n" << out;
    EXPECT_NE(geometry.find("Geometry:"), std::string::npos) << geometry;
    EXPECT_EQ(code, 101) << out;
    // One line of the program's on standard error (the sanitizers may add their summary).
    const std::string line =
        "\nerror while running Pavix Music: plugin localhost failed to initialise: " + std::string(c.reason) + "\n";
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find("error while"), out.rfind("error while")) << out;
  }
}

}  // namespace
