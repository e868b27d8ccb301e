// The desktop feed in the real window: a track list stored by one run of the
// program is restored by the next, whose feed plays it from a loopback
// stand-in of the content host (and from a video file on disk).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
#include "port_lock.hpp"
#include "process.hpp"
#include "window_run.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;
using test_support::shell_quote;

using window_run::ContentHost;
using window_run::Json;
using window_run::ProgramRun;
using window_run::ran;
using window_run::read_file;
using window_run::run_command;
using window_run::run_program;

std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Json track(const std::string& id, const std::string& title, const std::string& url) {
  return Json{{"id", id}, {"title", title}, {"artist", "Loopback Host"}, {"audioUrl", url},
              {"durationSec", 20},   {"source", "selftest"}};
}

// A play context of a track list, as the page stores it.
Json stored_list(const std::string& name, Json tracks) {
  return {{"type", "playlist"}, {"id", "custom"}, {"name", name}, {"tracks", std::move(tracks)}};
}

// The stored list the feed restores: the first `count` of three tracks on
// the content host (/audio/a.wav, b.wav, c.wav), in that order.
Json loopback_list(const ContentHost& host, std::size_t count) {
  static constexpr std::array<std::array<const char*, 3>, 3> kTracks = {{
      {"feed-a", "Loopback One", "/audio/a.wav"},
      {"feed-b", "Loopback Two", "/audio/b.wav"},
      {"feed-c", "Loopback Three", "/audio/c.wav"},
  }};
  Json tracks = Json::array();
  for (std::size_t i = 0; i < count && i < kTracks.size(); ++i) {
    tracks.push_back(track(kTracks[i][0], kTracks[i][1], host.base_url() + kTracks[i][2]));
  }
  return stored_list("Loopback list", std::move(tracks));
}

// Stores the context with one run; the stored text must be what was given.
void store_context(const fs::path& base, const Json& context) {
  const ProgramRun run = run_program(base, "store", {{"CONTEXT", context}}, {"feed_store_selftest.js"});
  ASSERT_TRUE(ran(run));
  EXPECT_TRUE(run.report.at("result").value("filled", false)) << "the feed filled itself before the store" << run.report.dump(2);
  EXPECT_EQ(run.report.at("result").value("stored", ""), context.dump());
}

class FeedSelfTest : public window_run::WindowTest {};

TEST_F(FeedSelfTest, RestoredListPlaysItsFirstTrackFromTheContentHost) {
  ContentHost host(base_, {"/audio/a.wav", "/audio/b.wav", "/audio/c.wav"});
  ASSERT_FALSE(host.base_url().empty()) << "the content host did not start";

  const Json context = loopback_list(host, 3);
  store_context(base_, context);
  if (HasFatalFailure()) return;

  // The snapshot stays in the scratch folder unless asked to be kept.
  const char* keep = std::getenv("PAVIX_KEEP_SCREENSHOT");
  const fs::path shot = keep != nullptr ? fs::path(keep) : base_ / "feed.png";
  const std::int64_t second_run = wall_ms();
  const ProgramRun run = run_program(base_, "play", {{"CONTEXT", context}}, {"wait.js", "feed_common.js", "feed_list_selftest.js"}, shot);
  const Json counts = host.stop();
  ASSERT_TRUE(ran(run));
  const Json& page = run.report.at("result");

  // The list came back in its order, and the first card shows its title.
  EXPECT_EQ(page.at("slides"), Json({"feed-a", "feed-b", "feed-c"})) << page.dump(2);
  EXPECT_FALSE(page.at("titleShown").is_null()) << page.dump(2);
  EXPECT_EQ(page.value("activeIndex", -1), 0);
  EXPECT_EQ(page.at("card").value("title", ""), "Loopback One") << page.dump(2);
  EXPECT_EQ(page.at("card").value("artist", ""), "Loopback Host") << page.dump(2);

  // The engine plays the downloaded file from memory, and its position moves.
  ASSERT_TRUE(page.contains("audio")) << page.dump(2);
  const Json& audio = page.at("audio");
  EXPECT_EQ(audio.value("src", ""), "blob:");
  EXPECT_NEAR(audio.value("duration", 0.0), 20.0, 0.1) << audio.dump();
  EXPECT_GE(audio.value("later", 0.0), audio.value("first", 0.0) + 1.0) << audio.dump();
  EXPECT_FALSE(audio.value("paused", true));
  EXPECT_NE(page.at("card").value("elapsed", "0:00"), "0:00") << page.dump(2);

  // The content host served the first track to this run (the first run stored the list after its feed had read
  // the empty storage, so nothing of the list was fetched or cached before).
  ASSERT_TRUE(counts.is_object()) << counts.dump();
  EXPECT_GE(counts.at("/audio/a.wav").value("requests", 0), 1) << counts.dump();
  EXPECT_GE(counts.at("/audio/a.wav").value("firstAt", std::int64_t{0}), second_run) << counts.dump();

  std::ifstream png(shot, std::ios::binary);
  std::string header(8, '\0');
  ASSERT_TRUE(png.read(header.data(), 8)) << "no screenshot";
  EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");
  std::cout << "timings: " << page.dump() << "\nhost: " << counts.dump() << "\n";
}

// The web process behind the page is killed (as the kernel's out-of-memory
// killer would) while a track plays: the page comes back in a new one and
// its last list plays again; three deaths within a minute show the error
// view, whose Reload button brings the player back.
TEST_F(FeedSelfTest, AKilledWebProcessComesBackAndThreeDeathsShowTheErrorView) {
  ContentHost host(base_, {"/audio/a.wav", "/audio/b.wav"});
  ASSERT_FALSE(host.base_url().empty()) << "the content host did not start";
  const Json context = loopback_list(host, 2);
  store_context(base_, context);
  if (HasFatalFailure()) return;

  // The later phases run as scripts of their own: the same file, another phase.
  const std::string tests = PAVIX_TESTS_DIR;
  const auto phase = [&](const std::string& name, const std::string& after = "") {
    return "const CONTEXT = " + context.dump() + ";\nconst PHASE = \"" + name + "\";\nconst AFTER = " +
           Json(after).dump() + ";\n" + read_file(fs::path(tests) / "app/wait.js") +
           read_file(fs::path(tests) / "app/feed_common.js") +
           read_file(fs::path(tests) / "app/web_process_selftest.js");
  };
  const char* keep = std::getenv("PAVIX_KEEP_SCREENSHOT");
  const fs::path shot = keep != nullptr ? fs::path(keep) : base_ / "recovered.png";
  window_run::WatchedRun run(window_run::program_command(
      base_, "deaths",
      {{"CONTEXT", context}, {"PHASE", "first"}, {"LANDING", phase("recovered", phase("after"))}},
      {"wait.js", "feed_common.js", "web_process_selftest.js"}, shot, 180, "", ""));
  std::vector<pid_t> killed;
  const auto kill_web_processes = [&] {
    int count = 0;
    for (const pid_t pid : run.web_processes()) {
      if (std::find(killed.begin(), killed.end(), pid) != killed.end()) continue;
      ::kill(pid, SIGKILL);
      killed.push_back(pid);
      ++count;
    }
    return count;
  };
  const auto failed = [&](const std::string& what) { return what + "\n" + run.output(); };

  ASSERT_TRUE(run.wait_for("SELFTEST-PLAYING", std::chrono::seconds(120))) << failed("the list did not play");
  ASSERT_GT(kill_web_processes(), 0) << failed("no web process found");
  const std::int64_t killed_at = wall_ms();
  ASSERT_TRUE(run.wait_for("SELFTEST-WEB-PROCESS-ENDED 1 reloaded", std::chrono::seconds(30))) << failed("no reload");
  const auto recovered = run.wait_for("SELFTEST-RECOVERED ", std::chrono::seconds(60));
  ASSERT_TRUE(recovered) << failed("the page did not come back");
  const std::int64_t recovered_at = std::stoll(run.output().substr(*recovered + 19));
  std::cout << "back and playing " << recovered_at - killed_at << " ms after the kill\n";
  EXPECT_LT(recovered_at - killed_at, 15000) << "the player took too long to come back";

  // Two more deaths within the minute: the second reloads, the third gives up.
  ASSERT_TRUE(run.wait_for("SELFTEST-AWAITING-ERROR-VIEW", std::chrono::seconds(30))) << failed("no wait");
  ASSERT_GT(kill_web_processes(), 0) << failed("no web process found");
  const auto second = run.wait_for("SELFTEST-WEB-PROCESS-ENDED 2 reloaded", std::chrono::seconds(30));
  ASSERT_TRUE(second) << failed("no reload");
  // The page loads again in a new web process: end that one too, once its
  // document has begun (WebKit's own process aborts when a web process it is
  // still starting dies: "readPIDFromPeer: Unexpected short read").
  ASSERT_TRUE(run.wait_for("desktop runtime active", std::chrono::seconds(60), *second)) << failed("no new page");
  ASSERT_GT(kill_web_processes(), 0) << failed("no web process found");
  ASSERT_TRUE(run.wait_for("SELFTEST-WEB-PROCESS-ENDED 3 error-view", std::chrono::seconds(30))) << failed("no error view");
  EXPECT_LT(wall_ms() - killed_at, 60000) << "the three deaths took more than a minute";

  const ProgramRun done = run.finish();
  ASSERT_TRUE(ran(done));
  const Json& report = done.report;
  EXPECT_EQ(report.value("webProcessDeaths", 0), 3) << report.dump(2);
  EXPECT_EQ(report.value("errorView", false), true) << report.dump(2);
  const fs::path error_shot = report.value("errorViewScreenshot", "");
  std::ifstream png(error_shot, std::ios::binary);
  std::string header(8, '\0');
  ASSERT_TRUE(png.read(header.data(), 8)) << "no snapshot of the error view: " << report.dump(2);
  EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");
  // Each phase found the list playing again.
  EXPECT_TRUE(report.at("result").value("playing", false)) << report.dump(2);
  ASSERT_EQ(report.at("landings").size(), 2U) << report.dump(2);
  for (const auto& landing : report.at("landings")) {
    EXPECT_TRUE(landing.value("playing", false)) << landing.dump(2);
    EXPECT_EQ(landing.value("title", ""), "Loopback One") << landing.dump(2);
  }
  EXPECT_EQ(report.at("landings")[1].value("phase", ""), "after");
  // The log names why the page went.
  EXPECT_NE(done.out.find("ended (it crashed or was killed): loading its page again"), std::string::npos) << done.out;
  EXPECT_NE(done.out.find("for the third time within a minute: showing the error view"), std::string::npos) << done.out;
}

// A video file on disk plays in the local-video surface; at its end the feed
// moves on to the next slide, an audio track of the content host.
TEST_F(FeedSelfTest, LocalVideoPlaysInItsSurfaceThenTheFeedMovesOn) {
  const fs::path video = base_ / "home" / "Videos" / "test pattern é.webm";
  fs::create_directories(video.parent_path());
  // Four seconds of 320 x 240 VP8 at 30 frames a second.
  const auto made = run_command("gst-launch-1.0 -q videotestsrc num-buffers=120 ! "
                                "video/x-raw,width=320,height=240,framerate=30/1 ! vp8enc ! webmmux ! filesink location=" +
                                shell_quote(video.string()));
  ASSERT_EQ(made.exit_code, 0) << made.out;
  ASSERT_GT(fs::file_size(video), 1000U);

  ContentHost host(base_, {"/audio/a.wav"});
  ASSERT_FALSE(host.base_url().empty()) << "the content host did not start";
  // The web UI's form of a local video: the path as one URI component.
  const auto encoded = run_command("node -e 'process.stdout.write(encodeURIComponent(process.argv[1]))' " +
                                   shell_quote(video.string()));
  ASSERT_EQ(encoded.exit_code, 0) << encoded.out;
  const std::string video_url = "https://asset.localhost/" + encoded.out;
  Json clip = track("feed-video", "Test Pattern", video_url);
  clip["isVideo"] = true;
  clip["source"] = "local";
  const Json context =
      stored_list("Local video", Json::array({clip, track("feed-a", "Loopback After", host.base_url() + "/audio/a.wav")}));
  store_context(base_, context);
  if (HasFatalFailure()) return;

  const std::int64_t second_run = wall_ms();
  const ProgramRun run = run_program(base_, "video", {{"CONTEXT", context}, {"VIDEO_URL", video_url}},
                              {"wait.js", "feed_common.js", "feed_video_selftest.js"});
  const Json counts = host.stop();
  ASSERT_TRUE(ran(run));
  const Json& page = run.report.at("result");

  // The surface's element has the file and plays it, shown over the feed.
  const Json& shown = page.at("video");
  EXPECT_EQ(shown.value("src", ""), video_url);
  EXPECT_EQ(shown.value("activeIndex", -1), 0);
  ASSERT_TRUE(shown.contains("later")) << page.dump(2);
  EXPECT_EQ(shown.value("width", 0), 320);
  EXPECT_EQ(shown.value("height", 0), 240);
  EXPECT_NEAR(shown.value("duration", 0.0), 4.0, 0.1) << shown.dump();
  EXPECT_GE(shown.value("later", 0.0), shown.value("first", 0.0) + 0.2) << shown.dump();
  const Json& surface = shown.at("surface");
  EXPECT_EQ(surface.value("visible", ""), "true") << surface.dump();
  EXPECT_EQ(surface.value("opacity", ""), "1") << surface.dump();
  EXPECT_GT(surface.at("box").at(2).get<int>(), 100) << surface.dump();
  EXPECT_GT(surface.at("box").at(3).get<int>(), 100) << surface.dump();
  EXPECT_NE(surface.value("info", "").find("Test Pattern"), std::string::npos) << surface.dump();

  // It ended once and the feed went to the next slide only. The element
  // lets its file go without loading anything in its place: no "error", not
  // even after the end.
  int ended = 0;
  for (const Json& event : page.at("events")) {
    if (event.value("name", "") == "ended") ++ended;
    EXPECT_NE(event.value("name", ""), "error") << page.at("events").dump();
  }
  EXPECT_EQ(ended, 1) << page.at("events").dump();
  EXPECT_FALSE(page.at("ended").is_null()) << page.dump(2);
  EXPECT_FALSE(page.at("nextActive").is_null()) << page.dump(2);

  // The audio track plays; the surface has let its file go and is hidden.
  ASSERT_TRUE(page.contains("audio")) << page.dump(2);
  EXPECT_GT(page.at("audio").value("later", 0.0), page.at("audio").value("first", 0.0)) << page.dump(2);
  EXPECT_FALSE(page.at("audio").value("paused", true));
  const Json& after = page.at("afterVideo");
  EXPECT_EQ(after.value("activeIndex", -1), 1);
  EXPECT_NE(after.value("src", ""), video_url);
  EXPECT_EQ(after.at("surface").value("visible", ""), "false") << after.dump();
  EXPECT_EQ(page.at("card").value("title", ""), "Loopback After") << page.dump(2);
  ASSERT_TRUE(counts.is_object()) << counts.dump();
  EXPECT_GE(counts.at("/audio/a.wav").value("requests", 0), 1) << counts.dump();
  EXPECT_GE(counts.at("/audio/a.wav").value("firstAt", std::int64_t{0}), second_run) << counts.dump();
  std::cout << "timings: " << page.dump() << "\nhost: " << counts.dump() << "\n";
}

// After a click anywhere the spectrum draws over a downloaded track of the
// content host in the slide's accent, and the track plays on without a pause.
TEST_F(FeedSelfTest, SpectrumDrawsOverAPlayingTrackAfterAClick) {
  ContentHost host(base_, {"/audio/noise.wav"});
  ASSERT_FALSE(host.base_url().empty()) << "the content host did not start";
  const Json context =
      stored_list("Spectrum", Json::array({track("spectrum-a", "Loopback Noise", host.base_url() + "/audio/noise.wav")}));
  store_context(base_, context);
  if (HasFatalFailure()) return;

  const char* keep = std::getenv("PAVIX_KEEP_SPECTRUM_SCREENSHOT");
  const fs::path shot = keep != nullptr ? fs::path(keep) : base_ / "spectrum.png";
  const ProgramRun run =
      run_program(base_, "spectrum", {{"CONTEXT", context}}, {"wait.js", "feed_common.js", "feed_spectrum_selftest.js"}, shot, 60);
  host.stop();
  ASSERT_TRUE(ran(run));
  const Json& page = run.report.at("result");
  ASSERT_TRUE(page.contains("beforeClick")) << page.dump(2);

  // Before the click: the view's empty container, and no AudioContext.
  EXPECT_EQ(page.at("beforeClick"), Json({{"strip", true}, {"canvas", false}, {"contexts", 0}})) << page.dump(2);
  // After it: one running context, a canvas filling the strip, drawn in the accent.
  EXPECT_EQ(page.at("contexts"), Json({"running"})) << page.dump(2);
  ASSERT_TRUE(page.at("canvas").is_array()) << page.dump(2);
  EXPECT_GT(page.at("canvas").at(0).get<int>(), 300) << page.dump(2);
  ASSERT_TRUE(page.at("drawn").is_object()) << page.dump(2);
  std::array<int, 3> accent{};
  ASSERT_EQ(std::sscanf(page.value("accent", "").c_str(), "rgb(%d, %d, %d)", &accent[0], &accent[1], &accent[2]), 3)
      << page.dump(2);
  for (std::size_t c = 0; c < accent.size(); ++c) {
    EXPECT_NEAR(page.at("drawn").at("mean").at(c).get<int>(), accent.at(c), 24) << page.dump(2);
  }
  // The track played on across the click.
  const Json& audio = page.at("audio");
  EXPECT_GT(audio.value("after", 0.0), audio.value("before", 0.0) + 2.0) << audio.dump();
  EXPECT_FALSE(audio.value("paused", true));
  EXPECT_EQ(audio.value("pauses", -1), 0);
  std::cout << "spectrum: " << page.dump() << "\n";
}

// Offline: every track of the list is on a host that drops every connection.
// The feed goes round the list once and rests on a still card; 30 s after
// the page began the host sees no more requests.
TEST_F(FeedSelfTest, OfflineListRestsOnAStillCardAndStopsAsking) {
  ContentHost host(base_, {"--refuse"});
  ASSERT_FALSE(host.base_url().empty()) << "the content host did not start";
  Json tracks = Json::array();
  // Three tracks: in this web view a dropped connection takes seconds to fail
  // (the media pipeline tries again), and the round must end well within 30 s.
  for (int i = 1; i <= 3; ++i) {
    tracks.push_back(track("offline-" + std::to_string(i), "Offline " + std::to_string(i),
                           host.base_url() + "/audio/offline-" + std::to_string(i) + ".wav"));
  }
  const Json context = stored_list("Offline list", std::move(tracks));
  store_context(base_, context);
  if (HasFatalFailure()) return;

  const char* keep = std::getenv("PAVIX_KEEP_SCREENSHOT");
  const fs::path shot = keep != nullptr ? fs::path(keep) : base_ / "offline.png";
  const ProgramRun run = run_program(base_, "offline", {{"CONTEXT", context}, {"HOST", host.base_url()}},
                                     {"wait.js", "feed_common.js", "feed_offline_selftest.js"}, shot, 60);
  const Json counts = host.stop();
  ASSERT_TRUE(ran(run));
  const Json& page = run.report.at("result");

  // The list was tried, then nothing more: the count at 30 s stands 10 s later.
  ASSERT_TRUE(page.at("at30").is_number()) << page.dump(2);
  EXPECT_GE(page.value("at30", 0), 3) << page.dump(2);
  EXPECT_EQ(page.at("at40"), page.at("at30")) << page.dump(2);
  ASSERT_TRUE(counts.is_object()) << counts.dump();
  EXPECT_EQ(counts.at("*").value("requests", -1), page.value("at40", 0)) << counts.dump();

  // Resting: the list did not grow, the card stands still and the media keys show "paused".
  EXPECT_EQ(page.at("slidesAfter"), page.at("slides")) << page.dump(2);
  EXPECT_EQ(page.value("slides", 0), 3) << page.dump(2);
  ASSERT_TRUE(page.at("card").is_object()) << page.dump(2);
  EXPECT_EQ(page.at("card").value("bars", ""), "still") << page.dump(2);
  EXPECT_EQ(page.at("card").value("vinyl", ""), "still") << page.dump(2);
  EXPECT_EQ(page.at("card").value("moving", -1), 0) << page.dump(2);
  EXPECT_EQ(page.value("session", ""), "paused") << page.dump(2);

  std::ifstream png(shot, std::ios::binary);
  std::string header(8, '\0');
  ASSERT_TRUE(png.read(header.data(), 8)) << "no screenshot";
  EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");
  std::cout << "offline: " << page.dump() << "\nhost: " << counts.dump() << "\n";
}

}  // namespace
