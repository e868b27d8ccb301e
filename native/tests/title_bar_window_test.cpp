// Moving the window from its title bar, with real X input: window "main" in a
// virtual X server runs app/title_bar_selftest.js, which prints where the
// title bar's parts are; the test presses and moves the pointer there with
// xdotool and reads the window's position from the X server after each case.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
#include "port_lock.hpp"

namespace {

using nlohmann::json;
using test_support::ScratchDir;

std::string run_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  ::pclose(pipe);
  return out;
}

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Point& point) { return out << point.x << ',' << point.y; }

// xdotool on the virtual display the executable runs on.
class Pointer {
 public:
  Pointer(std::string display, std::string xauthority)
      : env_("env DISPLAY='" + std::move(display) + "' XAUTHORITY='" + std::move(xauthority) + "' ") {}

  std::string run(const std::string& args) const { return run_output(env_ + "xdotool " + args + " 2>&1"); }

  // The top-level window of the program, found by its title.
  std::string find_window() const {
    std::istringstream ids(run("search --name '^Pavix Music$'"));
    std::string id;
    ids >> id;
    return id;
  }

  // Where the X server has the window now.
  Point position(const std::string& window) const {
    std::istringstream lines(run("getwindowgeometry --shell " + window));
    Point point{-1, -1};
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("X=", 0) == 0) point.x = std::stoi(line.substr(2));
      if (line.rfind("Y=", 0) == 0) point.y = std::stoi(line.substr(2));
    }
    return point;
  }

 private:
  std::string env_;
};

// What a case does with the pointer: "@name" moves it onto one of the points
// the page printed, the rest are xdotool commands.
struct Case {
  const char* name;
  std::vector<std::string> steps;
  Point moves_by;
  json page_saw;  // the mouse-downs the page records during the case
};

json press(int button, const char* where) { return json{{"button", button}, {"where", where}}; }

std::string xdotool_chain(const std::vector<std::string>& steps, const json& points, const std::string& window) {
  std::string chain;
  for (const std::string& step : steps) {
    if (step.front() == '@') {
      const auto& point = points.at(step.substr(1));
      chain += "mousemove --window " + window + " " + std::to_string(point.at(0).get<int>()) + " " +
               std::to_string(point.at(1).get<int>()) + " sleep 0.3 ";
    } else {
      chain += step + " ";
    }
  }
  return chain;
}

TEST(TitleBarWindowSelfTest, APrimaryPressOnTheBarMovesTheWindowAndNoOtherPressDoes) {
  const test_support::Port3001Lock port;
  ASSERT_TRUE(port.ok()) << port.error();
  ScratchDir dir;
  const std::string tests = PAVIX_TESTS_DIR;
  // The shell prints the virtual display's address first, then becomes the
  // executable (same process, so the output stays one stream).
  const std::string command =
      "env XDG_DATA_HOME='" + (dir.path() / "data").string() + "' XDG_CACHE_HOME='" + (dir.path() / "cache").string() +
      "' LSAN_OPTIONS=suppressions='" + tests + "/app/lsan.supp' timeout 150 xvfb-run -a -s '-screen 0 1920x1080x24' " +
      "sh -c 'echo \"XENV $DISPLAY $XAUTHORITY\"; exec \"$0\" --self-test=\"$1\"' '" PAVIX_BINARY_DIR
      "/pavix-music' '" +
      tests + "/app/title_bar_selftest.js' 2>&1";

  // Each case holds its buttons long enough for a request from the page to
  // reach the shell while they are still down (the drag case the longest: a
  // late request would be refused and read as a failure).
  const std::vector<Case> cases = {
      {"primary press on a title-bar button",
       {"@button", "mousedown 1 sleep 0.6", "mousemove_relative 40 30 sleep 0.2", "mousemove_relative 80 50 sleep 0.3",
        "mouseup 1 sleep 0.3"},
       {0, 0},
       json::array({press(0, "button")})},
      {"secondary press on the drag region",
       {"@region", "mousedown 3 sleep 0.6", "mousemove_relative 40 30 sleep 0.2", "mousemove_relative 80 50 sleep 0.3",
        "mouseup 3 sleep 0.3"},
       {0, 0},
       json::array({press(2, "region")})},
      // With the primary button held down elsewhere the shell would accept a
      // drag request, so only the page's own choice keeps the window still.
      {"secondary press on the drag region while the primary button is held",
       {"@hold", "mousedown 1 sleep 0.3", "@region", "mousedown 3 sleep 0.6", "mousemove_relative 40 30 sleep 0.2",
        "mousemove_relative 80 50 sleep 0.3", "mouseup 3 sleep 0.2", "mouseup 1 sleep 0.3"},
       {0, 0},
       json::array({press(0, "pad:hold"), press(2, "region")})},
      {"primary press on the drag region",
       {"@region", "mousedown 1 sleep 1", "mousemove_relative 40 30 sleep 0.2", "mousemove_relative 80 50 sleep 0.3",
        "mouseup 1 sleep 0.5"},
       {120, 80},
       json::array({press(0, "region")})},
  };

  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::unique_ptr<Pointer> pointer;
  std::string window;
  std::vector<Point> positions;
  char* raw = nullptr;
  std::size_t capacity = 0;
  for (ssize_t n = 0; (n = ::getline(&raw, &capacity, pipe)) > 0;) {
    const std::string line(raw, static_cast<std::size_t>(n));
    out += line;
    if (line.rfind("XENV ", 0) == 0) {
      std::istringstream fields(line.substr(5));
      std::string display;
      std::string xauthority;
      fields >> display >> xauthority;
      pointer = std::make_unique<Pointer>(display, xauthority);
    }
    const auto marker = line.find("TITLEBAR-POINTS ");
    if (marker == std::string::npos || !pointer) continue;
    const json points = json::parse(line.substr(marker + 16), nullptr, false);
    window = pointer->find_window();
    if (points.is_discarded() || window.empty()) break;
    positions.push_back(pointer->position(window));
    for (const Case& c : cases) {
      out += pointer->run(xdotool_chain(c.steps, points, window));
      positions.push_back(pointer->position(window));
    }
    out += pointer->run(xdotool_chain({"@done", "click 1"}, points, window));
  }
  std::free(raw);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  ASSERT_FALSE(window.empty()) << "no window or no points from the page\n" << out;
  ASSERT_EQ(positions.size(), cases.size() + 1) << out;

  const auto start = out.find("SELFTEST ");
  ASSERT_NE(start, std::string::npos) << out;
  const auto report = json::parse(out.substr(start + 9, out.find('\n', start) - start - 9), nullptr, false);
  ASSERT_TRUE(report.is_object()) << out;
  ASSERT_EQ(report.value("ok", false), true) << report.dump(2);

  // Every press reached the page where it was aimed, in order.
  json expected_presses = json::array();
  for (const Case& c : cases) {
    for (const auto& seen : c.page_saw) expected_presses.push_back(seen);
  }
  expected_presses.push_back(press(0, "pad:done"));
  EXPECT_EQ(report.at("result").at("presses"), expected_presses);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Point expected{positions[i].x + cases[i].moves_by.x, positions[i].y + cases[i].moves_by.y};
    EXPECT_EQ(positions[i + 1], expected) << cases[i].name;
  }
  // The shell's own idea of where the window is agrees with the X server.
  const auto& facts = report.at("window");
  EXPECT_EQ((Point{facts.at("x").get<int>(), facts.at("y").get<int>()}), positions.back());
}

}  // namespace
