// The asset protocol of the local server on a loopback port, against a
// temporary scope folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
#include "port_lock.hpp"
#include "process.hpp"
#include "raw_http.hpp"
#include "window_run.hpp"
#include "shell/server/asset_protocol.hpp"
#include "shell/server/assets.hpp"
#include "shell/server/local_server.hpp"

shell::AssetRecord fixture_asset_record();

namespace {

namespace fs = std::filesystem;
using test_support::ScratchDir;
using test_support::shell_quote;
using test_support::read_file;
using test_support::write_file;
using test_http::encode_component;
using window_run::run_command;

std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// A 2 x 1 PNG image (one red pixel, one blue).
void write_two_pixel_png(const fs::path& file) {
  write_file(file, std::string("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
                               "\x00\x01\x08\x02\x00\x00\x00\x7b\x40\xe8\xdd\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c"
                               "\x63\xf8\xcf\x00\x04\xff\x01\x07\x00\x01\xff\xe2\x23\x9e\x59\x00\x00\x00\x00\x49\x45"
                               "\x4e\x44\xae\x42\x60\x82",
                               70));
}

// One run of `program` (the real executable) with the script `script_file`
// and `more_args`, its home folder `base`/home, bounded to `seconds`.
window_run::ProgramRun run_executable(const fs::path& base, int seconds, const fs::path& program,
                                      const fs::path& script_file, const std::string& more_args = {}) {
  return window_run::run_reported(window_run::in_virtual_display(base, seconds) + shell_quote(program.string()) +
                                  " --self-test=" + shell_quote(script_file.string()) + more_args);
}

class AssetProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_ = fs::canonical(dir_.path()) / "home";
    outside_ = fs::canonical(dir_.path()) / "outside";
    write_file(scope_ / "song.mp3", song_);
    write_file(scope_ / "Music" / "two words é.flac", "flac");
    write_file(scope_ / "empty.wav", "");
    write_file(outside_ / "secret.txt", "secret");
    fs::create_symlink(outside_ / "secret.txt", scope_ / "link-out.mp3");
    fs::create_symlink(outside_, scope_ / "dir-out");
    fs::create_symlink(scope_ / "song.mp3", scope_ / "link-in.mp3");
    ASSERT_EQ(::mkfifo((scope_ / "pipe.mp3").c_str(), 0600), 0);

    auto token = shell::make_asset_token();
    ASSERT_TRUE(token.ok());
    token_ = token.value();
    server_ = std::make_unique<shell::LocalServer>(
        assets_, "default-src 'self'",
        shell::AssetProtocolSettings{shell::AssetScope::from_folders({scope_}), token_, "localhost"});
    ASSERT_TRUE(server_->start(0).ok());
    origin_ = "http://localhost:" + std::to_string(server_->port());
  }

  [[nodiscard]] std::string token_header() const {
    return std::string(shell::kAssetTokenHeader) + ": " + token_ + "\r\n";
  }

  test_http::Answer send(std::string_view target, const std::string& headers, std::string_view method = "GET",
                         std::string_view host = "asset.localhost") {
    auto answer = test_http::request(server_->port(), target, method, "127.0.0.1", headers, host);
    EXPECT_TRUE(answer.has_value()) << target;
    return answer.value_or(test_http::Answer{});
  }

  // A request as our web view sends it: the path encoded, the token added.
  test_http::Answer fetch(const fs::path& path, const std::string& more_headers = "", std::string_view method = "GET") {
    return send("/" + encode_component(path.string()), token_header() + more_headers, method);
  }

  ScratchDir dir_;
  fs::path scope_;
  fs::path outside_;
  const std::string song_ = pattern_bytes(1000);
  std::string token_;
  std::string origin_;
  const shell::Assets assets_{fixture_asset_record()};
  std::unique_ptr<shell::LocalServer> server_;
};

TEST(AssetToken, IsFreshHexFromTheRandomSourceAndComparedWhole) {
  const auto first = shell::make_asset_token();
  const auto second = shell::make_asset_token();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value().size(), 64U);
  EXPECT_EQ(first.value().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first.value(), second.value());
  EXPECT_TRUE(shell::asset_token_matches(first.value(), first.value()));
  EXPECT_FALSE(shell::asset_token_matches(first.value(), second.value()));
  EXPECT_FALSE(shell::asset_token_matches(first.value(), first.value().substr(0, 63)));
  EXPECT_FALSE(shell::asset_token_matches("", ""));
}

// A plain client on the machine (or a page of another browser) gets nothing,
// and cannot even tell whether a file exists.
TEST_F(AssetProtocolTest, WithoutTheTokenNothingIsServed) {
  std::string wrong = token_;
  wrong[10] = wrong[10] == 'a' ? 'b' : 'a';
  std::string upper = token_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string header = std::string(shell::kAssetTokenHeader) + ": ";
  std::vector<std::string> bad_headers = {
      "",
      header + wrong + "\r\n",
      header + token_.substr(0, 32) + "\r\n",
      header + token_ + "0\r\n",
      header + "\r\n",
      "X-Other: " + token_ + "\r\n",
  };
  if (upper != token_) bad_headers.push_back(header + upper + "\r\n");
  const std::vector<fs::path> paths = {scope_ / "song.mp3", outside_ / "secret.txt", scope_ / "missing.mp3"};
  for (const std::string& headers : bad_headers) {
    for (const fs::path& path : paths) {
      for (std::string_view host : {"asset.localhost", "asset.localhost:3001", "ASSET.localhost"}) {
        const auto answer = send("/" + encode_component(path.string()), headers, "GET", host);
        EXPECT_EQ(answer.status, 403) << headers << path << host;
        EXPECT_EQ(answer.body, "") << headers << path;
        EXPECT_FALSE(answer.header("access-control-allow-origin")) << headers << path;
      }
    }
  }

  // A server that was given no asset settings refuses every asset request.
  shell::LocalServer plain(assets_, "");
  ASSERT_TRUE(plain.start(0).ok());
  const auto answer = test_http::request(plain.port(), "/" + encode_component((scope_ / "song.mp3").string()), "GET",
                                         "127.0.0.1", token_header(), "asset.localhost");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 403);
  EXPECT_EQ(answer->body, "");
}

TEST_F(AssetProtocolTest, ServesAFileInScopeToOurOriginOnly) {
  const auto answer = fetch(scope_ / "song.mp3");
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, song_);
  EXPECT_EQ(answer.header("content-length"), "1000");
  EXPECT_EQ(answer.header("content-type"), "audio/mpeg");
  EXPECT_EQ(answer.header("accept-ranges"), "bytes");
  EXPECT_EQ(answer.header("access-control-allow-origin"), origin_);
  EXPECT_EQ(answer.header("x-content-type-options"), "nosniff");
  // No cache keeps a copy that another document of the web view could read.
  EXPECT_EQ(answer.header("cache-control"), "no-store");
  for (const char* header : {"etag", "last-modified", "expires", "content-range",
                             "content-security-policy", "content-encoding"}) {
    EXPECT_FALSE(answer.header(header)) << header;
  }

  // HEAD: the same head, no body.
  const auto head = fetch(scope_ / "song.mp3", "", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "1000");
  EXPECT_EQ(head.body, "");

  // Non-ASCII names and spaces, a link that stays inside the scope, any port in the Host.
  EXPECT_EQ(fetch(scope_ / "Music" / "two words é.flac").body, "flac");
  EXPECT_EQ(fetch(scope_ / "link-in.mp3").body, song_);
  EXPECT_EQ(send("/" + encode_component((scope_ / "song.mp3").string()), token_header(), "GET",
                 "asset.localhost:3001").status, 200);

  // Requests that name an origin must name ours.
  EXPECT_EQ(fetch(scope_ / "song.mp3", "Origin: " + origin_ + "\r\n").status, 200);
  for (const char* origin : {"https://www.youtube-nocookie.com", "null", "http://localhost:1", "http://asset.localhost"}) {
    const auto other = fetch(scope_ / "song.mp3", std::string("Origin: ") + origin + "\r\n");
    EXPECT_EQ(other.status, 403) << origin;
    EXPECT_EQ(other.body, "") << origin;
    EXPECT_FALSE(other.header("access-control-allow-origin")) << origin;
  }

  // Nothing but reading.
  const auto post = fetch(scope_ / "song.mp3", "Content-Length: 0\r\n", "POST");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.header("allow"), "GET, HEAD");
  EXPECT_EQ(post.body, "");
}

TEST_F(AssetProtocolTest, HonoursOneByteRange) {
  struct Row {
    std::string range;
    int status;
    std::string content_range;  // "" when none is sent
    std::size_t first;          // of the body within the file
    std::size_t length;
  };
  const Row rows[] = {
      {"bytes=0-99", 206, "bytes 0-99/1000", 0, 100},
      {"bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=990-", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=500-500", 206, "bytes 500-500/1000", 500, 1},
      {"bytes=900-5000", 206, "bytes 900-999/1000", 900, 100},
      {"bytes=-10", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
      {"BYTES = 10-19", 206, "bytes 10-19/1000", 10, 10},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=1000-2000", 416, "bytes */1000", 0, 0},
      {"bytes=99999999999999999999999-", 416, "bytes */1000", 0, 0},
      {"bytes=-0", 416, "bytes */1000", 0, 0},
      // Several ranges: the whole file. Not a byte range: ignored.
      {"bytes=0-1,5-6", 200, "", 0, 1000},
      {"bytes=5-2", 200, "", 0, 1000},
      {"items=0-5", 200, "", 0, 1000},
      {"bytes=abc", 200, "", 0, 1000},
      {"bytes=", 200, "", 0, 1000},
  };
  for (const Row& row : rows) {
    const auto answer = fetch(scope_ / "song.mp3", "Range: " + row.range + "\r\n");
    EXPECT_EQ(answer.status, row.status) << row.range;
    EXPECT_EQ(answer.header("content-range").value_or(""), row.content_range) << row.range;
    EXPECT_EQ(answer.header("accept-ranges"), "bytes") << row.range;
    EXPECT_EQ(answer.header("access-control-allow-origin"), origin_) << row.range;
    EXPECT_EQ(answer.header("content-length"), std::to_string(row.length)) << row.range;
    EXPECT_EQ(answer.body, song_.substr(row.first, row.length)) << row.range;
  }

  // A validator we never sent: the whole file.
  const auto if_range = fetch(scope_ / "song.mp3", "Range: bytes=0-9\r\nIf-Range: \"x\"\r\n");
  EXPECT_EQ(if_range.status, 200);
  EXPECT_EQ(if_range.body, song_);
  // An empty file has no byte to send.
  const auto empty = fetch(scope_ / "empty.wav", "Range: bytes=0-\r\n");
  EXPECT_EQ(empty.status, 416);
  EXPECT_EQ(empty.header("content-range"), "bytes */0");
  const auto whole_empty = fetch(scope_ / "empty.wav");
  EXPECT_EQ(whole_empty.status, 200);
  EXPECT_EQ(whole_empty.header("content-length"), "0");
}

// Paths are decoded, their links resolved and checked against the scope
// before any byte is read; our own web view gets 403 (with our origin, so
// that the page sees the status) and no byte.
TEST_F(AssetProtocolTest, RefusesWhatLiesOutsideTheScopeOrIsNoFile) {
  const std::string home = scope_.string();
  const std::vector<std::string> targets = {
      "/" + encode_component((outside_ / "secret.txt").string()),
      "/" + encode_component(home + "/../outside/secret.txt"),
      "/" + encode_component(home + "/Music/../../outside/secret.txt"),
      "/%2F" + encode_component(home.substr(1)) + "%2F..%2Foutside%2Fsecret.txt",
      "/" + home.substr(1) + "/../outside/secret.txt",
      "/" + encode_component(home + "/link-out.mp3"),
      "/" + encode_component(home + "/dir-out/secret.txt"),
      "/" + encode_component(home + "/pipe.mp3"),
      "/" + encode_component(home + "/Music"),
      "/" + encode_component(home),
      "/" + encode_component(home + "/missing.mp3"),
      "/" + encode_component(home + "/song.mp3") + "%00.txt",
      "/" + encode_component(home + "/song.mp3").substr(0, 10) + "%zz",
      "/song.mp3",
      "/" + encode_component("/etc/passwd"),
      "/" + encode_component(fs::path(home).parent_path().string()),
  };
  for (const std::string& target : targets) {
    const auto answer = send(target, token_header());
    EXPECT_EQ(answer.status, 403) << target;
    EXPECT_EQ(answer.body, "") << target;
    EXPECT_EQ(answer.header("access-control-allow-origin"), origin_) << target;
  }
}

TEST_F(AssetProtocolTest, TypesFilesByTheirExtension) {
  const std::pair<const char*, const char*> rows[] = {
      {"a.mp3", "audio/mpeg"},         {"a.M4A", "audio/mp4"},      {"a.aac", "audio/aac"},
      {"a.wav", "audio/wav"},          {"a.ogg", "audio/ogg"},      {"a.opus", "audio/ogg"},
      {"a.flac", "audio/flac"},        {"a.wma", "audio/x-ms-wma"}, {"a.aiff", "audio/aiff"},
      {"a.mp4", "video/mp4"},          {"a.m4v", "video/mp4"},      {"a.MOV", "video/quicktime"},
      {"a.webm", "video/webm"},        {"a.mkv", "video/x-matroska"}, {"a.jpg", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},        {"a.png", "image/png"},      {"a.webp", "image/webp"},
      {"a.gif", "image/gif"},          {"page.html", "application/octet-stream"},
      {"run.js", "application/octet-stream"}, {"noextension", "application/octet-stream"},
      {".mp3", "application/octet-stream"},   {"a.mp3.txt", "application/octet-stream"},
  };
  for (const auto& [name, type] : rows) {
    write_file(scope_ / "types" / name, "x");
    const auto answer = fetch(scope_ / "types" / name);
    EXPECT_EQ(answer.status, 200) << name;
    EXPECT_EQ(answer.header("content-type"), type) << name;
  }
}

TEST_F(AssetProtocolTest, StreamsALargeFileWholeAndInRanges) {
  constexpr std::size_t kSize = 24 * 1024 * 1024 + 123;
  const std::string bytes = pattern_bytes(kSize);
  write_file(scope_ / "long.wav", bytes);
  const auto whole = fetch(scope_ / "long.wav");
  ASSERT_EQ(whole.status, 200);
  EXPECT_EQ(whole.header("content-length"), std::to_string(kSize));
  EXPECT_TRUE(whole.body == bytes) << "body of " << whole.body.size() << " bytes differs";

  const std::size_t first = 13 * 1024 * 1024 + 7;
  const auto part = fetch(scope_ / "long.wav", "Range: bytes=" + std::to_string(first) + "-\r\n");
  ASSERT_EQ(part.status, 206);
  EXPECT_EQ(part.header("content-range"),
            "bytes " + std::to_string(first) + "-" + std::to_string(kSize - 1) + "/" + std::to_string(kSize));
  EXPECT_TRUE(part.body == bytes.substr(first)) << "range body of " << part.body.size() << " bytes differs";
}

// The pages keep their own answers; the token opens nothing there.
TEST_F(AssetProtocolTest, PagesOfTheLocalHostAreUnchanged) {
  const auto answer = send("/" + encode_component((scope_ / "song.mp3").string()), token_header(), "GET",
                           "localhost:" + std::to_string(server_->port()));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("content-type"), "text/html");
  EXPECT_NE(answer.body, song_);
  EXPECT_FALSE(answer.header("access-control-allow-origin"));
  EXPECT_TRUE(answer.header("content-security-policy"));
}

// ---------------------------------------------------------------------------
// The real executable in a virtual X server, its home folder a temporary one:
// the page plays a file of the home folder through its asset URL.

class AssetProtocolSelfTest : public window_run::WindowTest {};

TEST_F(AssetProtocolSelfTest, PageFetchesPlaysAndSeeksAFileOfTheHomeFolder) {
  const fs::path home = base_ / "home";
  const fs::path wav = home / "Music" / "tone one é.wav";
  const fs::path outside = base_ / "outside" / "secret.wav";
  fs::create_directories(wav.parent_path());
  fs::create_directories(outside.parent_path());
  // Eight seconds of stereo 44.1 kHz 16-bit sound: about 1.4 MB.
  auto made = run_command("sox -q -n -r 44100 -c 2 -b 16 " + shell_quote(wav.string()) + " synth 8 sine 440");
  ASSERT_EQ(made.exit_code, 0) << made.out;
  fs::copy_file(wav, outside);
  const auto wav_size = fs::file_size(wav);
  const fs::path png = home / "Pictures" / "two pixels.png";
  write_two_pixel_png(png);

  const nlohmann::json constants = {{"WAV_PATH", wav.string()},
                                    {"PNG_PATH", png.string()},
                                    {"MISSING_PATH", (home / "Music" / "missing.wav").string()},
                                    {"OUTSIDE_PATH", outside.string()}};
  const fs::path script_file = window_run::write_script(base_, "asset_selftest", constants, {"asset_selftest.js"});

  // HOME is the scope's home folder; data, cache and configuration stay in the scratch folder too.
  const auto run = run_executable(base_, 120, window_run::kProgramFile, script_file);
  ASSERT_TRUE(window_run::ran(run));
  const auto& page = run.report.at("result");

  // fetch() of the asset URL returns the file's bytes.
  const auto& fetched = page.at("fetch");
  EXPECT_EQ(fetched.value("status", 0), 200) << fetched.dump();
  EXPECT_EQ(fetched.value("length", std::uint64_t{0}), wav_size);
  EXPECT_EQ(fetched.value("type", ""), "audio/wav");
  EXPECT_EQ(fetched.value("head", ""), "RIFF");
  EXPECT_EQ(fetched.value("wave", ""), "WAVE");
  // Refusals reach the page as a status, with no byte.
  for (const char* name : {"missing", "outside"}) {
    EXPECT_EQ(page.at(name).value("status", 0), 403) << name << page.at(name).dump();
    EXPECT_EQ(page.at(name).value("length", -1), 0) << name;
  }

  EXPECT_EQ(page.at("image").value("event", ""), "load") << page.at("image").dump();
  EXPECT_EQ(page.at("image").value("width", 0), 2);

  // The "https://asset.localhost/" form reaches the same server over plain
  // http: fetch, a media element and an image load, refusals stay refusals.
  const auto& https = page.at("https");
  EXPECT_EQ(https.at("fetch").value("status", 0), 200) << https.dump();
  EXPECT_EQ(https.at("fetch").value("length", std::uint64_t{0}), wav_size) << https.dump();
  EXPECT_EQ(https.at("fetch").value("head", ""), "RIFF") << https.dump();
  EXPECT_EQ(https.at("outside").value("status", 0), 403) << https.dump();
  EXPECT_EQ(https.at("outside").value("length", -1), 0) << https.dump();
  EXPECT_EQ(https.at("media").value("event", ""), "loadedmetadata") << https.dump();
  EXPECT_NEAR(https.at("media").value("duration", 0.0), 8.0, 0.05) << https.dump();
  EXPECT_EQ(https.at("image").value("event", ""), "load") << https.dump();
  EXPECT_EQ(https.at("image").value("width", 0), 2) << https.dump();
  EXPECT_EQ(https.at("image").value("height", 0), 1) << https.dump();

  // The audio element plays it and seeks.
  const auto& media = page.at("media");
  EXPECT_EQ(media.value("metadata", ""), "loadedmetadata") << media.dump();
  EXPECT_NEAR(media.value("duration", 0.0), 8.0, 0.05) << media.dump();
  EXPECT_EQ(media.value("play", ""), "ok") << media.dump();
  EXPECT_EQ(media.value("playing", ""), "playing") << media.dump();
  EXPECT_GT(media.value("timeBeforeSeek", 0.0), 0.0) << media.dump();
  EXPECT_EQ(media.value("seeked", ""), "seeked") << media.dump();
  // The seek went forward (where it landed is in the played ranges below).
  EXPECT_GE(media.value("timeAfterSeek", 0.0), 4.75) << media.dump();
  EXPECT_GT(media.value("timeLater", 0.0), media.value("timeAfterSeek", 0.0)) << media.dump();
  EXPECT_FALSE(media.value("paused", true)) << media.dump();
  EXPECT_EQ(media.at("errors"), nlohmann::json::array()) << media.dump();
  // Buffered and played ranges lie within the file's eight seconds, and what
  // was played covers both the start and the part after the seek.
  ASSERT_FALSE(media.at("buffered").empty()) << media.dump();
  for (const auto& range : media.at("buffered")) {
    EXPECT_GE(range.at(0).get<double>(), 0.0);
    EXPECT_LE(range.at(1).get<double>(), 8.05);
    EXPECT_LT(range.at(0).get<double>(), range.at(1).get<double>());
  }
  const auto& played = media.at("played");
  ASSERT_GE(played.size(), 2U) << media.dump();
  EXPECT_NEAR(played.front().at(0).get<double>(), 0.0, 0.05) << media.dump();
  EXPECT_NEAR(played.back().at(0).get<double>(), 5.0, 0.25) << media.dump();
  EXPECT_GT(played.back().at(1).get<double>(), played.back().at(0).get<double>()) << media.dump();
}

// A frame of another origin (a loopback site admitted for the test, standing
// in for a video embed) gets no file through the asset protocol: not the
// image the page shows, not the sound it plays, so it cannot even tell a
// file that exists from one that does not.
TEST_F(AssetProtocolSelfTest, AFrameOfAnotherOriginGetsNoneOfTheFilesThePageLoads) {
  const fs::path home = base_ / "home";
  const fs::path wav = home / "Music" / "tone.wav";
  fs::create_directories(wav.parent_path());
  auto made = run_command("sox -q -n -r 44100 -c 2 -b 16 " + shell_quote(wav.string()) + " synth 3 sine 440");
  ASSERT_EQ(made.exit_code, 0) << made.out;
  const fs::path png = home / "Pictures" / "two pixels.png";
  write_two_pixel_png(png);

  // The other site: the probe page and its loads on a loopback port of its own.
  const fs::path app_files = fs::path(PAVIX_TESTS_DIR) / "app";
  const fs::path site = base_ / "site";
  fs::create_directories(site);
  fs::copy_file(app_files / "asset_frame_probe.html", site / "probe.html");
  fs::copy_file(app_files / "asset_loads.js", site / "asset_loads.js");
  const test_support::StaticSite server(site.string(), (base_ / "site-port").string());
  ASSERT_NE(server.port(), 0) << "the other site did not start";
  const std::string frame_origin = server.origin();

  const nlohmann::json constants = {{"WAV_PATH", wav.string()},
                                    {"PNG_PATH", png.string()},
                                    {"MISSING_PATH", (home / "Music" / "missing.wav").string()},
                                    {"FRAME_URL", frame_origin + "/probe.html"}};
  const fs::path script_file =
      window_run::write_script(base_, "asset_frame_selftest", constants, {"asset_loads.js", "asset_frame_selftest.js"});

  const auto run =
      run_executable(base_, 60, window_run::kProgramFile, script_file, " --self-test-frame-src=" + frame_origin);
  ASSERT_TRUE(window_run::ran(run));
  const auto& page = run.report.at("result");

  // The page itself loads both, before and after the frame.
  EXPECT_EQ(page.at("own").at("image"), "load") << page.dump(2);
  EXPECT_EQ(page.at("own").at("audio").value("event", ""), "loadedmetadata") << page.dump(2);
  EXPECT_EQ(page.at("after").at("image"), "load") << page.dump(2);

  // The frame ran in its own origin and got nothing, whatever the path.
  const auto& framed = page.at("framed");
  ASSERT_EQ(framed.value("origin", ""), frame_origin) << page.dump(2);
  for (const char* image : {"image", "httpsImage"}) EXPECT_EQ(framed.at(image), "error") << image << framed.dump(2);
  for (const char* audio : {"audio", "httpsAudio", "missingAudio"}) {
    EXPECT_EQ(framed.at(audio), nlohmann::json({{"event", "error"}})) << audio << framed.dump(2);
  }
}

// Without its web-process extension next to it, the program still runs; the
// asset protocol is simply unreachable and says so in the log.
TEST_F(AssetProtocolSelfTest, WithoutTheExtensionTheProgramRunsAndServesNoFile) {
  const fs::path home = base_ / "home";
  write_file(home / "song.mp3", "ID3");
  // A copy of the program in a folder without "webext".
  const fs::path program = base_ / "bin" / "pavix-music";
  fs::create_directories(program.parent_path());
  fs::copy_file(window_run::kProgramFile, program);
  const fs::path script_file = base_ / "fetch.js";
  std::ofstream(script_file, std::ios::binary)
      << "try { const r = await fetch('http://asset.localhost/' + encodeURIComponent("
      << nlohmann::json((home / "song.mp3").string()).dump()
      << ")); return { status: r.status }; } catch (e) { return { error: String(e) }; }\n";

  const auto run = run_executable(base_, 120, program, script_file);
  ASSERT_TRUE(window_run::ran(run));
  EXPECT_NE(run.out.find("[warning] web extension pavix_asset_extension.so not found"), std::string::npos) << run.out;
  EXPECT_FALSE(run.report.at("result").contains("status")) << run.report.dump(2);
  EXPECT_TRUE(run.report.at("result").contains("error")) << run.report.dump(2);
}

}  // namespace
