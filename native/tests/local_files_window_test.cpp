// The user's own files in the real window: picked through the real GTK
// dialog (driven by xdotool), copied into the playlist's folder, added to a
// cloud playlist of the community stand-in, and played from disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>

#include "app/local_files.hpp"
#include "fake_backend.hpp"
#include "port_lock.hpp"
#include "raw_http.hpp"
#include "window_run.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;
using test_support::shell_quote;
using window_run::Json;
using window_run::ProgramRun;
using window_run::ran;
using window_run::run_command;
using test_http::encode_component;
using window_run::run_program;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
  return names;
}

// Where the time of a run goes: each phase's seconds on the test's output.
class Phases {
 public:
  void done(const std::string& phase) {
    const auto now = std::chrono::steady_clock::now();
    const std::time_t wall = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&wall, &utc);
    char clock[16] = {};
    std::strftime(clock, sizeof clock, "%H:%M:%S", &utc);
    std::cout << "[local files] " << phase << ": " << std::chrono::duration<double>(now - last_).count()
              << " s, done at " << clock << " UTC\n";
    last_ = now;
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

class LocalFilesSelfTest : public window_run::WindowTest {};

// A scan of 20,000 files runs off the event loop: the shell answers another
// call while it runs, and the answer is the command's own. The page's frames
// during the scan are printed.
TEST_F(LocalFilesSelfTest, AScanOfTwentyThousandFilesKeepsTheWindowPainting) {
  const fs::path music = base_ / "home" / "Music" / "many";
  fs::create_directories(music);
  for (int i = 0; i < 20000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "track-%05d.%s", i, i % 10 == 9 ? "txt" : "mp3");
    std::ofstream(music / name).put('x');
  }
  const auto expected = app::read_audio_files_in_dir(music.string());
  ASSERT_TRUE(expected.ok()) << expected.error();
  const std::string expected_text = app::to_json(expected.value()).dump();
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int hash_size = 0;
  ASSERT_EQ(EVP_Digest(expected_text.data(), expected_text.size(), hash, &hash_size, EVP_sha256(), nullptr), 1);
  std::string expected_digest;
  for (unsigned int i = 0; i < hash_size; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", hash[i]);
    expected_digest += hex;
  }

  const ProgramRun run = run_program(base_, "scan", {{"DIR", music.string()}}, {"scan_frames_selftest.js"}, {}, 120);
  ASSERT_TRUE(ran(run));
  const Json& page = run.report.at("result");
  EXPECT_EQ(page.value("count", 0), 18000) << page.dump(2);
  EXPECT_EQ(page.value("digest", ""), expected_digest) << "the answer differs from the command's own";
  EXPECT_EQ(page.at("first").value("name", ""), "track-00000.mp3");
  std::cout << "scan of 20,000 files: " << page.value("took", 0.0) << " ms, " << page.value("frames", 0)
            << " frames, largest gap between frames " << page.value("largestGap", 0.0)
            << " ms; build information answered in " << page.value("buildInfoTook", 0.0) << " ms meanwhile\n";
  // The build information, asked after the scan began, is answered first:
  // the event loop was free while the folder was listed.
  EXPECT_EQ(page.at("answered"), Json({"buildInfo", "scan"})) << page.dump(2);
}

TEST_F(LocalFilesSelfTest, PickedFilesAreCopiedIntoACloudPlaylistAndPlayFromDisk) {
  Phases phases;

  // The folder the user picks from, the home folder: two files the dialog shows, two it hides.
  const fs::path folder = base_ / "home";
  fs::create_directories(folder);
  const auto audio = run_command("gst-launch-1.0 -q audiotestsrc num-buffers=87 wave=sine ! audioconvert ! lamemp3enc ! "
                                 "filesink location=" + shell_quote((folder / "a.mp3").string()));
  ASSERT_EQ(audio.exit_code, 0) << audio.out;
  // Three seconds of H.264 (the libav MPEG-4 encoder here stamps no times: its file lasts one frame).
  const auto clip = run_command("gst-launch-1.0 -q videotestsrc num-buffers=90 ! "
                                "video/x-raw,width=320,height=240,framerate=30/1 ! videoconvert ! openh264enc ! h264parse ! "
                                "qtmux ! filesink location=" + shell_quote((folder / "clip.MOV").string()));
  ASSERT_EQ(clip.exit_code, 0) << clip.out;
  const auto aiff = run_command("sox -n -r 44100 -c 1 " + shell_quote((folder / "b.aiff").string()) + " synth 1 sine 330");
  ASSERT_EQ(aiff.exit_code, 0) << aiff.out;
  std::ofstream(folder / "notes.txt") << "not media\n";
  phases.done("media files made");

  window_run::StandIn community(base_, "community-service.mjs");
  ASSERT_FALSE(community.base_url().empty()) << "the community stand-in did not start";

  const ProgramRun seed =
      run_program(base_, "seed", {{"UID", "local-files-user"}, {"EMAIL", "local@example.com"}}, {"local_files_seed_selftest.js"}, {}, 120);
  ASSERT_TRUE(ran(seed));
  phases.done("signed-in user stored");
  const std::string token = seed.report.at("result").value("token", "");
  ASSERT_FALSE(token.empty());

  const char* keep = std::getenv("PAVIX_KEEP_SCREENSHOT");
  const fs::path shot = keep != nullptr ? fs::path(keep) : base_ / "local-files.png";
  const std::string driver = "sh " + shell_quote(std::string(PAVIX_TESTS_DIR) + "/app/local_files_dialog_driver.sh");
  // Full stacks of allocations: the file chooser makes GLib grow its quark table and drop the first block on
  // purpose, which the leak check knows by the library start-up it was allocated in (see lsan.supp).
  // Each of the page's waits is bounded well within the run's budget, so a step that does not happen is
  // reported by name rather than by the run's timeout.
  const ProgramRun run = run_program(base_, "upload", {{"COMMUNITY", community.base_url()}, {"TOKEN", token}},
                                     {"wait.js", "feed_common.js", "local_files_selftest.js"}, shot, 900, driver,
                                     "fast_unwind_on_malloc=0");
  phases.done("upload run");
  ASSERT_TRUE(ran(run)) << run.out;
  const Json& page = run.report.at("result");
  const Json& steps = page.contains("steps") ? page.at("steps") : page.value("result", Json::object()).value("steps", Json::array());
  std::cout << "[local files]   page script began " << page.value("began", page.value("result", Json::object()).value("began", "?")) << "\n";
  for (const Json& step : steps) std::cout << "[local files]   page at " << step.value("ms", 0) << " ms: " << step.value("name", "") << "\n";
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("driver ")) std::cout << "[local files]   " << line << "\n";
  }
  std::cout << "report: " << page.dump() << "\n";
  ASSERT_FALSE(page.contains("error")) << page.dump(2) << "\n" << run.out;

  // The dialog showed two of the four files, and Ctrl+A took both.
  EXPECT_EQ(page.at("firstPick"), Json({"a", "clip"})) << page.dump(2);
  EXPECT_EQ(page.value("firstTarget", "?"), "");
  EXPECT_TRUE(page.at("firstError").is_null() || page.value("firstError", "") == "") << page.dump(2);
  ASSERT_EQ(page.at("afterFirst").size(), 1U) << page.dump(2);
  const Json& playlist = page.at("afterFirst").at(0);
  const std::string id = playlist.value("id", "");
  EXPECT_EQ(playlist.value("name", "").rfind("My Playlist ", 0), 0U) << playlist.dump();
  EXPECT_GT(playlist.value("name", "").size(), std::string("My Playlist ").size());

  // Copied into the playlist's folder of the data dir, which lies outside the home folder here.
  const fs::path copies = base_ / "data" / "com.pavix.player" / "playlists" / id;
  EXPECT_EQ(names_in(copies), (std::set<std::string>{"a.mp3", "a_1.mp3", "clip.MOV"}));

  // The tracks: the http form for audio, the https form for the clip; the second save's copy is numbered.
  EXPECT_EQ(page.at("secondPick"), Json({"a"}));
  ASSERT_EQ(page.at("tracks").size(), 3U) << page.dump(2);
  const Json expected[] = {
      {{"title", "a"}, {"audioUrl", "http://asset.localhost/" + encode_component((copies / "a.mp3").string())}, {"isVideo", false}},
      {{"title", "clip"}, {"audioUrl", "https://asset.localhost/" + encode_component((copies / "clip.MOV").string())}, {"isVideo", true}},
      {{"title", "a 1"}, {"audioUrl", "http://asset.localhost/" + encode_component((copies / "a_1.mp3").string())}, {"isVideo", false}},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const Json& track = page.at("tracks").at(i);
    EXPECT_EQ(track.value("title", ""), expected[i].at("title")) << track.dump();
    EXPECT_EQ(track.value("audioUrl", ""), expected[i].at("audioUrl")) << track.dump();
    EXPECT_EQ(track.value("isVideo", !expected[i].at("isVideo").get<bool>()), expected[i].at("isVideo")) << track.dump();
    EXPECT_EQ(track.value("source", ""), "local");
    EXPECT_EQ(track.value("durationSec", -1), 0);
    EXPECT_EQ(track.value("artist", "?"), "");
    EXPECT_EQ(track.value("id", "").rfind("local_", 0), 0U);
  }

  // a.mp3 was downloaded with its label shown, then played from memory. Where
  // the feed's warm-up had read it before the list was played, it plays from
  // memory with no download to show.
  ASSERT_FALSE(page.at("audio").is_null()) << page.dump(2);
  EXPECT_EQ(page.at("audio").value("src", ""), "blob:");
  EXPECT_TRUE(!page.at("labels").empty() || page.value("fetchedBeforePlay", false)) << page.dump(2);
  EXPECT_EQ(page.at("firstCard").value("title", ""), "a");

  // The clip played as video in the surface, ended once, counted one play and the feed moved on.
  const Json& video = page.at("video");
  EXPECT_TRUE(video.value("playing", false)) << video.dump();
  EXPECT_EQ(video.value("src", ""), expected[1].at("audioUrl"));
  EXPECT_GT(video.value("width", 0), 0) << video.dump();
  EXPECT_FALSE(page.at("ended").is_null()) << page.dump(2);
  EXPECT_FALSE(page.at("movedOn").is_null()) << page.dump(2);
  // It ended once: by its "ended" event, or at its last frame where the web view fired none.
  int ended = 0;
  for (const Json& event : page.at("events")) ended += event.value("name", "") == "ended" ? 1 : 0;
  EXPECT_EQ(ended, page.value("endedBy", "") == "last frame" ? 0 : 1) << page.at("events").dump();
  const std::string clip_id = page.at("tracks").at(1).value("id", "");
  EXPECT_EQ(page.at("plays").value(clip_id, 0), 1) << page.at("plays").dump();
  EXPECT_TRUE(page.value("replay", false)) << page.dump(2);
  EXPECT_TRUE(fs::exists(shot));
}

}  // namespace
