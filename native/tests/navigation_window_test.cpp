// Window "main" stays on the app's own pages: links and scripts that would
// take it elsewhere, or open new windows, reach the user's browser instead
// when they name a web page, and nothing at all otherwise. The real
// executable in a virtual X server; the browser is a stand-in registered in
// the run's own XDG folders; the pads are pressed with xdotool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
#include "port_lock.hpp"
#include "process.hpp"
#include "stand_in_browser.hpp"
#include "window_run.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::ScratchDir;
using test_support::shell_quote;

std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits up to ten seconds for the stand-in browser to have been asked `count` times.
std::vector<std::string> wait_for_opened(const fs::path& file, std::size_t count) {
  for (int i = 0; i < 100; ++i) {
    auto lines = read_lines(file);
    if (lines.size() >= count) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return read_lines(file);
}

class NavigationWindowSelfTest : public window_run::WindowTest {};

TEST_F(NavigationWindowSelfTest, PagesOfOtherOriginsAndNewWindowsGoToTheBrowserAndOtherTargetsNowhere) {

  // The other site: any page of it.
  fs::create_directories(base_ / "site");
  for (const char* page : {"blank-link.html", "window-open.html", "location.html"}) {
    std::ofstream(base_ / "site" / page) << "<!doctype html><title>another site</title><h1>another site</h1>\n";
  }
  const test_support::StaticSite server((base_ / "site").string(), (base_ / "site-port").string());
  ASSERT_NE(server.port(), 0) << "the other site did not start";
  const std::string site = server.origin();

  // The stand-in browser writes down each address it is given.
  const fs::path opened = base_ / "opened.txt";
  test_support::register_stand_in_browser(base_, "printf '%s\\n' \"$1\" >> " + shell_quote(opened.string()));

  const std::string tests = PAVIX_TESTS_DIR;
  std::ifstream in(tests + "/app/navigation_selftest.js");
  std::stringstream script;
  script << "const SITE = " << json(site).dump() << ";\n" << in.rdbuf();
  const fs::path script_file = base_ / "navigation_selftest.js";
  std::ofstream(script_file) << script.str();
  const fs::path screenshot = base_ / "after.png";

  const std::string command =
      "env XDG_DATA_HOME=" + shell_quote((base_ / "data").string()) +
      " XDG_CACHE_HOME=" + shell_quote((base_ / "cache").string()) +
      " XDG_CONFIG_HOME=" + shell_quote((base_ / "config").string()) + " LSAN_OPTIONS=suppressions=" +
      shell_quote(tests + "/app/lsan.supp") + " timeout 90 " + test_support::xvfb_run() + " -s '-screen 0 1920x1080x24' " +
      "sh -c 'echo \"XENV $DISPLAY $XAUTHORITY\"; exec \"$0\" --self-test=\"$1\" --screenshot=\"$2\"' " +
      shell_quote(PAVIX_BINARY_DIR "/pavix-music") + " " + shell_quote(script_file.string()) + " " +
      shell_quote(screenshot.string()) + " 2>&1";

  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::string xenv;
  // What the stand-in had been given after each positive step.
  std::vector<std::vector<std::string>> seen;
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
      xenv = "env DISPLAY=" + shell_quote(display) + " XAUTHORITY=" + shell_quote(xauthority) + " ";
    }
    const auto marker = line.find("NAVIGATION-POINTS ");
    if (marker == std::string::npos || xenv.empty()) continue;
    const json points = json::parse(line.substr(marker + 18), nullptr, false);
    if (points.is_discarded()) break;
    std::istringstream ids(test_support::run_command(xenv + "xdotool search --onlyvisible --name '^Pavix Music$'").out);
    std::string window;
    ids >> window;
    const auto press = [&](const char* name) {
      const auto& point = points.at(name);
      out += test_support::run_command(xenv + "xdotool mousemove --window " + window + " " +
                                           std::to_string(point.at(0).get<int>()) + " " +
                                           std::to_string(point.at(1).get<int>()) + " sleep 0.2 click 1 sleep 0.2",
                                       true)
                 .out;
    };
    press("blank");
    seen.push_back(wait_for_opened(opened, 1));
    press("open");
    seen.push_back(wait_for_opened(opened, 2));
    // Targets that are no web pages; the next step's answer shows that
    // these, asked before it, were dropped.
    press("jsBlank");
    press("fileOpen");
    press("fileLocation");
    press("location");
    seen.push_back(wait_for_opened(opened, 3));
    press("done");
  }
  std::free(raw);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  ASSERT_EQ(seen.size(), 3U) << "the page never showed its pads\n" << out;

  EXPECT_EQ(seen[0], std::vector<std::string>({site + "/blank-link.html"})) << out;
  EXPECT_EQ(seen[1], std::vector<std::string>({site + "/blank-link.html", site + "/window-open.html"})) << out;
  EXPECT_EQ(read_lines(opened), std::vector<std::string>({site + "/blank-link.html", site + "/window-open.html",
                                                          site + "/location.html"}))
      << out;

  // Window "main" is still on the same document of the player.
  const auto start = out.find("SELFTEST ");
  ASSERT_NE(start, std::string::npos) << out;
  const auto report = json::parse(out.substr(start + 9, out.find('\n', start) - start - 9), nullptr, false);
  ASSERT_TRUE(report.is_object()) << out;
  ASSERT_EQ(report.value("ok", false), true) << report.dump(2);
  EXPECT_EQ(report.at("result").at("sameDocument"), true) << report.dump(2);
  EXPECT_EQ(report.at("result").at("href"), "http://localhost:3001/") << report.dump(2);
  EXPECT_TRUE(fs::is_regular_file(screenshot));
}

}  // namespace
