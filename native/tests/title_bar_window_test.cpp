// Moving the window from its title bar, with real X input: window "main" in a
// virtual X server runs app/title_bar_selftest.js, which prints where the
// title bar's parts are; the test presses and moves the pointer there with
// xdotool, waiting for the page (and the shell) to report each press before
// it moves on, and reads the window's position from the X server after each
// case.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
#include "port_lock.hpp"
#include "process.hpp"
#include "window_run.hpp"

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
    std::istringstream ids(run("search --onlyvisible --name '^Pavix Music$'"));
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

// The program's output, line by line, with bounded waits for a line.
class OutputLines {
 public:
  explicit OutputLines(FILE* pipe) : pipe_(pipe) {}

  // The next line, or nothing at the end of the output or after `limit`.
  std::optional<std::string> next(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
        std::string line = pending_.substr(0, newline + 1);
        pending_.erase(0, newline + 1);
        all_ += line;
        return line;
      }
      if (ended_) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd readable{::fileno(pipe_), POLLIN, 0};
      if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
      std::array<char, 4096> buffer{};
      const ssize_t n = ::read(::fileno(pipe_), buffer.data(), buffer.size());
      if (n <= 0) {
        ended_ = true;
        if (!pending_.empty()) pending_ += '\n';
        continue;
      }
      pending_.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }

  // Reads until a line holds `text`; false when none does within `limit`.
  bool wait_for(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      const auto line = next(std::max(left, std::chrono::milliseconds(0)));
      if (!line) return false;
      if (line->find(text) != std::string::npos) return true;
    }
  }

  // Reads until `count` lines read so far hold `text` (some may have been
  // read already); false when that does not happen within `limit`.
  bool wait_for_count(const std::string& text, int wanted, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (count(text) < wanted) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (!next(std::max(left, std::chrono::milliseconds(0)))) return false;
    }
    return true;
  }

  // Reads to the end of the output.
  void drain() {
    while (next(std::chrono::seconds(150))) {
    }
  }

  [[nodiscard]] const std::string& all() const { return all_; }
  // How many lines read so far hold `text`.
  [[nodiscard]] int count(const std::string& text) const {
    int found = 0;
    for (auto at = all_.find(text); at != std::string::npos; at = all_.find(text, at + 1)) ++found;
    return found;
  }

 private:
  FILE* pipe_;
  std::string pending_;
  std::string all_;
  bool ended_ = false;
};

// One step of a case: a move onto one of the points the page printed, a
// press or release of a button (which waits until the page has handled it),
// or a move of the pointer by an offset.
struct Step {
  enum Kind { kOnto, kDown, kUp, kBy } kind;
  std::string point;
  int button = 0;
  int dx = 0;
  int dy = 0;
};
Step onto(const char* point) { return {Step::kOnto, point}; }
Step down(int button) { return {Step::kDown, "", button}; }
Step up(int button) { return {Step::kUp, "", button}; }
Step by(int dx, int dy) { return {Step::kBy, "", 0, dx, dy}; }

struct PressCase {
  const char* name;
  std::vector<Step> steps;
  Point moves_by;
  json page_saw;  // the mouse-downs the page records during the case
};

json press(int button, const char* where) { return json{{"button", button}, {"where", where}}; }

// The page's name of a button: its MouseEvent.button.
int page_button(int x_button) { return x_button == 1 ? 0 : x_button == 3 ? 2 : 1; }

TEST(TitleBarWindowSelfTest, APrimaryPressOnTheBarMovesTheWindowAndNoOtherPressDoes) {
  const test_support::Port3001Lock port;
  ASSERT_TRUE(port.ok()) << port.error();
  ScratchDir dir;
  const std::string tests = PAVIX_TESTS_DIR;
  const std::filesystem::path script =
      window_run::write_script(dir.path(), "title_bar", window_run::Json::object(), {"wait.js", "title_bar_selftest.js"});
  // The shell prints the virtual display's address first, then becomes the
  // executable (same process, so the output stays one stream).
  const std::string command =
      "env XDG_DATA_HOME='" + (dir.path() / "data").string() + "' XDG_CACHE_HOME='" + (dir.path() / "cache").string() +
      "' LSAN_OPTIONS=suppressions='" + tests + "/app/lsan.supp' timeout 150 " + test_support::xvfb_run() + " -s '-screen 0 1920x1080x24' " +
      "sh -c 'echo \"XENV $DISPLAY $XAUTHORITY\"; exec \"$0\" --self-test=\"$1\" --self-test-timeout=120' '" PAVIX_BINARY_DIR
      "/pavix-music' '" +
      script.string() + "' 2>&1";

  // A press is followed by the page's report of it, which comes after the
  // shell has answered a later call: when the title bar asked for a move, the
  // shell has begun it by then. Only then does the pointer move.
  const std::vector<PressCase> cases = {
      {"primary press on a title-bar button",
       {onto("button"), down(1), by(40, 30), by(80, 50), up(1)},
       {0, 0},
       json::array({press(0, "button")})},
      {"secondary press on the drag region",
       {onto("region"), down(3), by(40, 30), by(80, 50), up(3)},
       {0, 0},
       json::array({press(2, "region")})},
      // With the primary button held down elsewhere the shell would accept a
      // drag request, so only the page's own choice keeps the window still.
      {"secondary press on the drag region while the primary button is held",
       {onto("hold"), down(1), onto("region"), down(3), by(40, 30), by(80, 50), up(3), up(1)},
       {0, 0},
       json::array({press(0, "pad:hold"), press(2, "region")})},
      {"primary press on the drag region",
       {onto("region"), down(1), by(40, 30), by(80, 50), up(1)},
       {120, 80},
       json::array({press(0, "region")})},
  };
  constexpr std::size_t kDragCase = 3;

  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  OutputLines output(pipe);
  std::unique_ptr<Pointer> pointer;
  std::string window;
  std::vector<Point> positions;
  // The moves the shell reported during each case.
  std::vector<int> moves_in_case;
  std::vector<std::string> failures;
  json points;
  while (const auto line = output.next(std::chrono::seconds(150))) {
    if (line->rfind("XENV ", 0) == 0) {
      std::istringstream fields(line->substr(5));
      std::string display;
      std::string xauthority;
      fields >> display >> xauthority;
      pointer = std::make_unique<Pointer>(display, xauthority);
    }
    const auto marker = line->find("TITLEBAR-POINTS ");
    if (marker != std::string::npos && pointer) {
      points = json::parse(line->substr(marker + 16), nullptr, false);
      window = pointer->find_window();
      break;
    }
  }
  if (!points.is_discarded() && points.is_object() && !window.empty()) {
    const auto at = [&](const std::string& name) {
      const auto& point = points.at(name);
      return std::to_string(point.at(0).get<int>()) + " " + std::to_string(point.at(1).get<int>());
    };
    positions.push_back(pointer->position(window));
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const PressCase& c = cases[i];
      const int moves_before = output.count("SELFTEST-MOVE-STARTED main");
      for (const Step& step : c.steps) {
        switch (step.kind) {
          case Step::kOnto:
            pointer->run("mousemove --sync --window " + window + " " + at(step.point));
            break;
          case Step::kBy:
            pointer->run("mousemove_relative --sync " + std::to_string(step.dx) + " " + std::to_string(step.dy));
            break;
          case Step::kDown: {
            pointer->run("mousedown " + std::to_string(step.button));
            const std::string seen = "TITLEBAR-DOWN " + std::to_string(page_button(step.button));
            if (!output.wait_for(seen)) failures.push_back(std::string(c.name) + ": the page never reported " + seen);
            if (i == kDragCase && !output.wait_for_count("SELFTEST-MOVE-STARTED main", moves_before + 1)) {
              failures.push_back(std::string(c.name) + ": the shell never began a move");
            }
            break;
          }
          case Step::kUp:
            pointer->run("mouseup " + std::to_string(step.button));
            // During a move the pointer belongs to it; the page sees no release.
            if (i != kDragCase) {
              const std::string seen = "TITLEBAR-UP " + std::to_string(page_button(step.button));
              if (!output.wait_for(seen)) failures.push_back(std::string(c.name) + ": the page never reported " + seen);
            }
            break;
        }
      }
      moves_in_case.push_back(output.count("SELFTEST-MOVE-STARTED main") - moves_before);
      // The window follows the pointer's last move once the shell has handled it (bounded).
      const Point expected{positions.back().x + c.moves_by.x, positions.back().y + c.moves_by.y};
      Point now = pointer->position(window);
      for (int tries = 0; tries < 100 && now != expected && c.moves_by != Point{0, 0}; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now = pointer->position(window);
      }
      positions.push_back(now);
    }
    pointer->run("mousemove --sync --window " + window + " " + at("done") + " click 1");
  }
  output.drain();
  const int status = ::pclose(pipe);
  const std::string& out = output.all();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  ASSERT_FALSE(window.empty()) << "no window or no points from the page\n" << out;
  ASSERT_EQ(positions.size(), cases.size() + 1) << out;
  EXPECT_TRUE(failures.empty()) << json(failures).dump(2) << "\n" << out;

  const auto start = out.find("SELFTEST {");
  ASSERT_NE(start, std::string::npos) << out;
  const auto report = json::parse(out.substr(start + 9, out.find('\n', start) - start - 9), nullptr, false);
  ASSERT_TRUE(report.is_object()) << out;
  ASSERT_EQ(report.value("ok", false), true) << report.dump(2);

  // Every press reached the page where it was aimed, in order.
  json expected_presses = json::array();
  for (const PressCase& c : cases) {
    for (const auto& seen : c.page_saw) expected_presses.push_back(seen);
  }
  expected_presses.push_back(press(0, "pad:done"));
  EXPECT_EQ(report.at("result").at("presses"), expected_presses);

  // The shell began one move, in the drag case, and no other all run long.
  EXPECT_EQ(moves_in_case, std::vector<int>({0, 0, 0, 1})) << out;
  EXPECT_EQ(output.count("SELFTEST-MOVE-STARTED main"), 1) << out;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Point expected{positions[i].x + cases[i].moves_by.x, positions[i].y + cases[i].moves_by.y};
    EXPECT_EQ(positions[i + 1], expected) << cases[i].name;
  }
  // The shell's own idea of where the window is agrees with the X server.
  const auto& facts = report.at("window");
  EXPECT_EQ((Point{facts.at("x").get<int>(), facts.at("y").get<int>()}), positions.back());
}

}  // namespace
