// The IPC bridge without a display: message reading, routing from the page to
// the program's dispatcher and the shell's own commands, events, responders
// and the asynchronous runtime.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/invoke_handler.hpp"
#include "fake_backend.hpp"
#include "fake_program.hpp"
#include "shell/ipc/bridge.hpp"
#include "shell/ipc/core_commands.hpp"
#include "shell/runtime.hpp"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using nlohmann::json;
using test_support::FakeBackendLog;
using test_support::ScratchDir;

// Has the length and alphabet of a generated secret, 64 lower-case hexadecimal digits, but a known
// value, so bodies and scripts can be written out in full. The routing tests do not use it: they
// read the secret of the running program from its bridge script.
const std::string kSecret(64, 'a');

// ---------------------------------------------------------------------------
// Reading one posted message.

TEST(BridgeMessage, ReadsOnlyWellFormedCallsCarryingTheSecret) {
  struct Case {
    std::string body;
    std::string error;  // empty: accepted
  };
  // Every refusal starts with this text, and the rest names the first check that failed. The cases
  // compare whole messages, so a change of wording in the reader has to be repeated here.
  const std::string refused = "IPC call refused: ";
  const std::vector<Case> cases = {
      {R"({"secret":")" + kSecret + R"(","cmd":"get_app_build_info","args":{}})", ""},
      {R"({"secret":")" + kSecret + R"(","cmd":"x","args":{"a":[1,{"b":null}]},"extra":1})", ""},
      {R"({"cmd":"get_app_build_info","args":{}})", refused + "the caller is not the window's own page"},
      {R"({"secret":")" + std::string(64, 'b') + R"(","cmd":"c","args":{}})",
       refused + "the caller is not the window's own page"},
      {R"({"secret":")" + kSecret + R"(x","cmd":"c","args":{}})", refused + "the caller is not the window's own page"},
      {R"({"secret":5,"cmd":"c","args":{}})", refused + "the caller is not the window's own page"},
      {R"({"secret":")" + kSecret + R"(","cmd":5,"args":{}})", refused + "the command name is not a text"},
      {R"({"secret":")" + kSecret + R"(","cmd":"","args":{}})", refused + "the command name is not a text"},
      {R"({"secret":")" + kSecret + R"(","args":{}})", refused + "the command name is not a text"},
      // Arguments that are no object read as none.
      {R"({"secret":")" + kSecret + R"(","cmd":"c","args":[]})", ""},
      {R"({"secret":")" + kSecret + R"(","cmd":"c","args":null})", ""},
      {R"({"secret":")" + kSecret + R"(","cmd":"c","args":5})", ""},
      {R"({"secret":")" + kSecret + R"(","cmd":"c"})", ""},
      {"", refused + "the message is not a JSON object"},
      {"{\"cmd\":", refused + "the message is not a JSON object"},
      {"[1,2]", refused + "the message is not a JSON object"},
      {"\"text\"", refused + "the message is not a JSON object"},
      {std::string(300, '['), refused + "the message is nested too deeply"},
      // Brackets inside strings do not count as nesting.
      {R"({"secret":")" + kSecret + R"(","cmd":")" + std::string(300, '[') + R"(","args":{}})", ""},
      {std::string(shell::kMaxIpcMessageBytes + 1, ' '), refused + "the message is too large"},
  };
  for (const auto& c : cases) {
    const auto read = shell::read_bridge_message(c.body, kSecret);
    // Bodies reach one byte more than kMaxIpcMessageBytes, so a failure shows just the first 120
    // characters.
    SCOPED_TRACE(c.body.substr(0, 120));
    if (c.error.empty()) {
      ASSERT_TRUE(read.ok()) << read.error();
      // Holds for every accepted case, whether the body gave an array, null, a number or no args
      // at all: code behind the reader can look up keys without checking the type first.
      EXPECT_TRUE(read.value().args.is_object());
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.error);
    }
  }
  // Without a secret of its own the shell accepts nothing.
  EXPECT_FALSE(shell::read_bridge_message(R"({"secret":"","cmd":"c","args":{}})", "").ok());
}

TEST(BridgeMessage, OriginsAndTheScript) {
  // An origin comes out in one spelling, with the host in lower case and the port written out (80
  // for http, 443 for https), so two of them can be compared as plain text. Path and fragment play
  // no part.
  EXPECT_EQ(shell::origin_of("http://localhost:3001/"), "http://localhost:3001");
  EXPECT_EQ(shell::origin_of("http://LOCALHOST:3001/desktop-auth#x"), "http://localhost:3001");
  EXPECT_EQ(shell::origin_of("http://localhost/"), "http://localhost:80");
  EXPECT_EQ(shell::origin_of("https://example.com/a"), "https://example.com:443");
  // What follows the colon is not a port number, so there is no origin at all, not one cut down to
  // localhost:3001.
  EXPECT_EQ(shell::origin_of("http://localhost:3001.evil.example/"), std::nullopt);
  EXPECT_EQ(shell::origin_of("about:blank"), std::nullopt);
  EXPECT_EQ(shell::origin_of("file:///etc/passwd"), std::nullopt);

  const std::string script = shell::bridge_script(kSecret, "http://localhost:3001");
  // The script compares the page's own origin first and returns at once in a document of another
  // one, before it reaches the secret or the message handler.
  EXPECT_NE(script.find(R"(if (window.location.origin !== "http://localhost:3001") return;)"), std::string::npos);
  EXPECT_NE(script.find(R"(handlers["pavixIpc"])"), std::string::npos);
  EXPECT_NE(script.find("var secret = \"" + kSecret + "\";"), std::string::npos);
  // Neither the template text nor the two values put into it may leave a percent sign in the
  // finished script.
  EXPECT_EQ(script.find('%'), std::string::npos);
  // location.origin leaves the default port out.
  EXPECT_NE(shell::bridge_script(kSecret, "http://localhost:80").find(R"(!== "http://localhost")"),
            std::string::npos);

  auto one = shell::make_ipc_secret();
  auto two = shell::make_ipc_secret();
  ASSERT_TRUE(one.ok() && two.ok());
  // regex_match has to cover the whole text, so this checks the length of 64 as well as the
  // digits. SetUp of the routing tests searches the bridge script for the same pattern.
  EXPECT_TRUE(std::regex_match(one.value(), std::regex("[0-9a-f]{64}")));
  EXPECT_NE(one.value(), two.value());
  // These check the answers alone, not the time taken; texts of different length are unequal even
  // when one begins with the other.
  EXPECT_TRUE(shell::constant_time_equal("abc", "abc"));
  EXPECT_FALSE(shell::constant_time_equal("abc", "abd"));
  EXPECT_FALSE(shell::constant_time_equal("abc", "abcd"));
}

// ---------------------------------------------------------------------------
// Responder and runtime.

TEST(Responder, AnswersOnceWhicheverCopyAndThreadGoesFirst) {
  std::mutex mutex;
  std::vector<std::string> delivered;
  // The callback may run on whichever thread answers first, so the list needs the lock. After the
  // joins below no other thread is left, and it is read without one.
  shell::Responder responder([&](bool ok, std::string text) {
    std::lock_guard lock(mutex);
    delivered.push_back((ok ? "ok " : "err ") + text);
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each thread owns a copy of the responder. Four resolve and four reject, and which one wins
    // depends on scheduling, so the test checks the number of deliveries and not their text.
    threads.emplace_back([copy = responder, i] {
      if (i % 2 == 0) {
        copy.resolve(i);
      } else {
        copy.reject("no " + std::to_string(i));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(delivered.size(), 1U);
  // The original was not used to answer; it knows of the answer because the copies share their
  // state.
  EXPECT_TRUE(responder.answered());

  // Texts that are not UTF-8 are replaced, never thrown on.
  std::string last;
  shell::Responder bytes([&](bool, std::string text) { last = std::move(text); });
  // The byte 0xFF cannot occur in UTF-8, and dumping such a text with the library's default
  // settings would throw. It arrives as U+FFFD, the bytes EF BF BD, while the rest of the name is
  // kept.
  EXPECT_NO_THROW(bytes.resolve(nlohmann::ordered_json{{"name", std::string("a\xff.mp3")}}));
  EXPECT_EQ(last, "{\"name\":\"a\xef\xbf\xbd.mp3\"}");
  shell::Responder message([&](bool, std::string text) { last = std::move(text); });
  // 0xC3 opens a two-byte sequence that the text ends without completing, and it is replaced in
  // the same way. The rejection text arrives as a quoted JSON string.
  message.reject("bad \xc3");
  EXPECT_EQ(last, "\"bad \xef\xbf\xbd\"");
}

TEST(Runtime, RunsTasksOnItsThreadsAndDropsQueuedOnesWhenStopped) {
  shell::Runtime runtime(2);
  std::atomic<int> ran{0};
  std::atomic<bool> other_thread{false};
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < 10; ++i) {
    runtime.spawn([&] {
      if (std::this_thread::get_id() != caller) other_thread = true;
      ++ran;
    });
  }
  // Waits up to two seconds (200 times 10 ms) for the ten tasks, which leave the loop early once
  // they have all counted themselves.
  for (int i = 0; i < 200 && ran < 10; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ran, 10);
  EXPECT_TRUE(other_thread);

  // With a single thread, the first task keeps the second one in the queue for as long as it
  // sleeps. That makes it certain which of the two is running and which is waiting when stop()
  // comes.
  shell::Runtime one(1);
  std::atomic<bool> started{false};
  one.spawn([&] {
    started = true;
    std::this_thread::sleep_for(100ms);
  });
  // The task takes over the sole strong reference, so the weak pointer expires exactly when the
  // runtime destroys the task object. A queue that kept dropped tasks would keep their captures
  // alive too.
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  std::atomic<bool> queued_ran{false};
  one.spawn([&, held = std::move(held)] { queued_ran = true; });
  // stop() must not come before the first task has started, or both could be dropped from the
  // queue and the sleeping task would prove nothing.
  for (int i = 0; i < 200 && !started; ++i) std::this_thread::sleep_for(5ms);
  one.stop();
  EXPECT_FALSE(queued_ran);
  EXPECT_TRUE(watch.expired()) << "a dropped task lets go of what it holds";
  // A task handed over after stop() is not run either.
  one.spawn([&] { queued_ran = true; });
  EXPECT_FALSE(queued_ran);
}

TEST(ShellOpen, OnlyWebAndMailAddresses) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://example.com/", true},   {"http://example.com", true},     {"HTTPS://Example.com/a?b", true},
      {"mailto:a@example.com", true},   {"file:///etc/passwd", false},    {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},        {"http://", false},               {"http:///x", false},
      {"https://a b", false},           {"https://a\nb", false},          {"mailto:", false},
      {"smb://host/share", false},      {"", false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(shell::is_openable_url(url), openable) << url;
}

// ---------------------------------------------------------------------------
// Routing: the program with window "main" on a backend without a display.

class BridgeRouting : public ::testing::Test {
 protected:
  // Starts the program on the fake backend with a fresh folder for each test, then takes the
  // secret from the script the backend was given, which is where a page would get it. A failed
  // ASSERT here keeps the test body from running.
  void SetUp() override {
    auto program = test_support::run_fake_program(log_, dir_.path());
    ASSERT_TRUE(program.ok()) << program.error();
    app_ = std::move(program).value();
    ASSERT_EQ(log_->bridge_scripts.size(), 1U);
    // The match points into the script kept by log_, so that text has to outlive it; assigning
    // match[1] to secret_ makes a copy of its own.
    std::smatch match;
    const std::regex secret_in_script("var secret = \"([0-9a-f]{64})\";");
    ASSERT_TRUE(std::regex_search(log_->bridge_scripts.front(), match, secret_in_script));
    secret_ = match[1];
  }

  // Posts a call as the page would and returns the reply text, waiting a
  // bounded time for an answer from the runtime.
  std::string post(const std::string& command, const json& args, const std::string& url = "http://localhost:3001/",
                   const std::string& label = "main", std::optional<std::string> secret = std::nullopt) {
    // Without an explicit secret the call carries the real one, so a case passes its own value
    // only to see it refused.
    const json body = {{"secret", secret.value_or(secret_)}, {"cmd", command}, {"args", args}};
    return post_raw(body.dump(), url, label);
  }

  std::string post_raw(const std::string& body, const std::string& url = "http://localhost:3001/",
                       const std::string& label = "main") {
    // Shared with the callback, because an answer from the runtime may still arrive after the wait
    // below has given up and this function has returned.
    auto reply = std::make_shared<std::string>();
    auto count = std::make_shared<std::atomic<int>>(0);
    log_->ipc.on_message(shell::IpcMessage{label, url, body}, [reply, count](bool ok, std::string text) {
      *reply = shell::bridge_reply(ok, text);
      // Counted after the text is stored. The counter is atomic, so once the waiting loop sees it
      // change, the text can be read without a lock.
      ++*count;
    });
    // Waits at most about 2.5 seconds (500 times 5 ms). A call answered before on_message returned
    // costs no sleep, and a second answer that is in by then fails the check that follows.
    for (int i = 0; i < 500 && *count == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(*count, 1);
    return *reply;
  }

  static std::string refused(const std::string& text) {
    // The ordered type keeps ok before error, as the bridge writes them; replies are compared as
    // text, where the order of keys counts.
    return nlohmann::ordered_json{{"ok", false}, {"error", text}}.dump();
  }

  // Members are destroyed from the last to the first, so the app goes before the log it reports to
  // and the folder it works in.
  ScratchDir dir_;
  std::shared_ptr<FakeBackendLog> log_ = std::make_shared<FakeBackendLog>();
  std::unique_ptr<shell::App> app_;
  std::string secret_;
};

TEST_F(BridgeRouting, TheWindowsOwnSettingsStayAsTheProgramGaveThem) {
  ASSERT_EQ(log_->windows.size(), 1U);
  // The backend records the bridge script in bridge_scripts, so the window's own list still holds
  // exactly the one script it was configured with.
  EXPECT_EQ(log_->windows.front().initialization_scripts.size(), 1U) << "the bridge script comes apart";
  EXPECT_NE(log_->bridge_scripts.front().find("window.location.origin !== \"http://localhost:3001\""),
            std::string::npos);
}

TEST_F(BridgeRouting, CallsReachTheDispatcherOrTheShellOrAreRefused) {
  const std::string not_allowed = " not allowed: no permission of this window grants it to this page";
  struct Case {
    std::string command;
    json args;
    std::string url;
    std::string label;
    std::string reply;
  };
  const std::string page = "http://localhost:3001/";
  const std::vector<Case> cases = {
      {"get_app_build_info", json::object(), page, "main", R"({"ok":true,"value":{"build":"40","version":"1.0.3"}})"},
      {"get_app_build_info", {{"x", 1}}, "http://localhost:3001/desktop-auth#t", "main",
       R"({"ok":true,"value":{"build":"40","version":"1.0.3"}})"},
      {"GET_APP_BUILD_INFO", json::object(), page, "main", refused("Command GET_APP_BUILD_INFO not found")},
      {"get_app_build_inf", json::object(), page, "main", refused("Command get_app_build_inf not found")},
      {"get_app_build_info ", json::object(), page, "main", refused("Command get_app_build_info  not found")},
      {"open_google_auth_", json::object(), page, "main", refused("Command open_google_auth_ not found")},
      // Pages of another origin, or another window, get nothing.
      {"get_app_build_info", json::object(), "http://127.0.0.1:3001/", "main",
       refused("IPC call refused: get_app_build_info is not callable from this page")},
      {"get_app_build_info", json::object(), "https://www.youtube-nocookie.com/embed/x", "main",
       refused("IPC call refused: get_app_build_info is not callable from this page")},
      {"get_app_build_info", json::object(), "about:blank", "main",
       refused("IPC call refused: get_app_build_info is not callable from this page")},
      {"get_app_build_info", json::object(), page, "other",
       refused("IPC call refused: get_app_build_info is not callable from this page")},
      // The shell's commands go through the capability.
      {"plugin:dialog|save", json::object(), page, "main", refused("plugin:dialog|save" + not_allowed)},
      {"plugin:log|log", json::object(), page, "main", refused("plugin:log|log" + not_allowed)},
      {"plugin:window|minimize", json::object(), page, "main", refused("plugin:window|minimize" + not_allowed)},
      {"plugin:window|close", json::object(), page, "main", refused("plugin:window|close" + not_allowed)},
      {"plugin:shell|execute", json::object(), page, "main", refused("plugin:shell|execute" + not_allowed)},
      {"plugin:path|join", json::object(), page, "main",
       refused("Command plugin:path|join is not supported by this shell")},
      {"plugin:window|start_dragging", {{"label", "main"}}, page, "main", R"({"ok":true,"value":null})"},
      {"plugin:window|internal_toggle_maximize", json::object(), page, "main", R"({"ok":true,"value":null})"},
      {"plugin:app|version", json::object(), page, "main", R"({"ok":true,"value":"1.0.3"})"},
      {"plugin:app|identifier", json::object(), page, "main", R"({"ok":true,"value":"com.pavix.player"})"},
      {"plugin:shell|open", {{"path", "https://example.com/x"}}, page, "main", R"({"ok":true,"value":null})"},
      {"plugin:shell|open", {{"path", "file:///etc/passwd"}}, page, "main",
       refused("only http(s) and mailto URLs can be opened: file:///etc/passwd")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " from " + c.label + " at " + c.url);
    EXPECT_EQ(post(c.command, c.args, c.url, c.label), c.reply);
  }
  // Only the https address got as far as the backend; the file address was refused before anything
  // was opened.
  EXPECT_EQ(log_->opened_uris, std::vector<std::string>{"https://example.com/x"});
  EXPECT_NE(std::find(log_->events.begin(), log_->events.end(), "start_dragging main"), log_->events.end());

  // A wrong secret is refused before anything else is looked at.
  EXPECT_EQ(post("get_app_build_info", json::object(), page, "main", std::string(64, '0')),
            refused("IPC call refused: the caller is not the window's own page"));
}

TEST_F(BridgeRouting, ProgramCommandsTakeTheirArgumentsByName) {
  const std::string read = "read_audio_files_in_dir";
  const std::string copy = "copy_files_to_playlist_dir";
  // Each entry pairs a call with its expected error. A key in the wrong case counts as missing,
  // whereas null is present but of the wrong type. The id ../up passes the type check and is
  // turned down by the command itself. An empty text, as in the last entry, asks only that the
  // call fails.
  const std::vector<std::pair<std::pair<std::string, json>, std::string>> cases = {
      {{read, json::object()},
       "invalid args `dirPath` for command `read_audio_files_in_dir`: command read_audio_files_in_dir missing "
       "required key dirPath"},
      {{read, {{"dirPath", 5}}},
       "invalid args `dirPath` for command `read_audio_files_in_dir`: invalid type: number, expected a string"},
      {{read, {{"dirPath", nullptr}}},
       "invalid args `dirPath` for command `read_audio_files_in_dir`: invalid type: null, expected a string"},
      {{read, {{"dirpath", "/"}}},
       "invalid args `dirPath` for command `read_audio_files_in_dir`: command read_audio_files_in_dir missing "
       "required key dirPath"},
      {{copy, {{"filePaths", json::array()}}},
       "invalid args `playlistId` for command `copy_files_to_playlist_dir`: command copy_files_to_playlist_dir "
       "missing required key playlistId"},
      // playlistId is taken first.
      {{copy, {{"playlistId", 1}, {"filePaths", 2}}},
       "invalid args `playlistId` for command `copy_files_to_playlist_dir`: invalid type: number, expected a "
       "string"},
      {{copy, {{"playlistId", "p"}, {"filePaths", "a.mp3"}}},
       "invalid args `filePaths` for command `copy_files_to_playlist_dir`: invalid type: string, expected a "
       "sequence"},
      {{copy, {{"playlistId", "p"}, {"filePaths", json::array({"a.mp3", 3})}}},
       "invalid args `filePaths` for command `copy_files_to_playlist_dir`: invalid type: number, expected a string"},
      {{copy, {{"playlistId", "../up"}, {"filePaths", json::array()}}}, "Invalid playlist id"},
      {{read, {{"dirPath", (dir_.path() / "missing").string()}}}, ""},
  };
  for (const auto& [call, error] : cases) {
    SCOPED_TRACE(call.first + " " + call.second.dump());
    const auto reply = json::parse(post(call.first, call.second));
    EXPECT_EQ(reply.at("ok"), false);
    if (!error.empty()) {
      EXPECT_EQ(reply.at("error"), error);
    }
  }
}

TEST_F(BridgeRouting, TheFolderScanAndThePlaylistCopyAnswerThroughTheBridge) {
  const auto music = dir_.path() / "music";
  std::filesystem::create_directories(music);
  // Each file contains its own name, and the temporary stream closes it before the next one is
  // made.
  for (const char* name : {"b.mp3", "A.FLAC", "notes.txt"}) std::ofstream(music / name) << name;
  // The scan leaves notes.txt out, accepts the upper-case extension and returns names as they are
  // spelled on disk. A.FLAC comes first though it was created second, so the result does not
  // follow creation order.
  EXPECT_EQ(post("read_audio_files_in_dir", {{"dirPath", music.string()}}),
            nlohmann::ordered_json({{"ok", true},
                  {"value",
                   {{{"name", "A.FLAC"}, {"path", (music / "A.FLAC").string()}},
                    {{"name", "b.mp3"}, {"path", (music / "b.mp3").string()}}}}})
                .dump());

  // The copy runs on the runtime and lands in the app data dir.
  const auto reply = json::parse(post("copy_files_to_playlist_dir",
                                      {{"playlistId", "p1"}, {"filePaths", json::array({(music / "b.mp3").string()})}}));
  ASSERT_EQ(reply.at("ok"), true) << reply.dump();
  // The target is built from the playlist id and the bare file name; the source folder does not
  // appear in it.
  const auto dest = app_->data_dir() / "playlists" / "p1" / "b.mp3";
  EXPECT_EQ(reply.at("value"), json::array({{{"destPath", dest.string()}, {"srcPath", (music / "b.mp3").string()}}}));
  EXPECT_TRUE(std::filesystem::is_regular_file(dest));
}

TEST_F(BridgeRouting, ATaskThatThrowsStillSettlesItsCallWithAText) {
  struct Case {
    std::function<void(shell::Invoke&)> task;
    std::string answer;
  };
  // The text after "t failed: " is what() for a standard exception and "unknown error" for
  // anything else thrown. Expected answers start with true or false, followed by the JSON text the
  // responder delivers.
  const std::vector<Case> cases = {
      {[](shell::Invoke&) { throw std::runtime_error("disk on fire"); }, R"(false "t failed: disk on fire")"},
      {[](shell::Invoke&) { throw 42; }, R"(false "t failed: unknown error")"},
      {[](shell::Invoke& call) { call.responder.resolve(7); }, "true 7"},
      // An answer given before the throw stays the only one.
      {[](shell::Invoke& call) {
         call.responder.resolve("done");
         throw std::runtime_error("late");
       },
       R"(true "done")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The list and its mutex are shared with the callback, which runs on a runtime thread and may
    // outlive this turn of the loop.
    auto answers = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    shell::Responder responder([answers, mutex](bool ok, std::string text) {
      std::lock_guard lock(*mutex);
      answers->push_back((ok ? "true " : "false ") + text);
    });
    app_->spawn_call(shell::Invoke{"t", json::object(), "main", "http://localhost:3001/", responder}, c.task);
    // Takes the lock itself and gives it back on return. The lock for the comparison is therefore
    // taken only after the loop, since this mutex cannot be locked twice by one thread.
    const auto delivered = [&] {
      std::lock_guard lock(*mutex);
      return !answers->empty();
    };
    for (int i = 0; i < 500 && !delivered(); ++i) std::this_thread::sleep_for(5ms);
    std::lock_guard lock(*mutex);
    EXPECT_EQ(*answers, std::vector<std::string>{c.answer});
  }
}

// The version is written once, in native/CMakeLists.txt: every reader in the
// program answers that one (a release that bumped only one of them would
// offer itself again after every restart).
TEST_F(BridgeRouting, EveryReaderOfTheVersionAnswersTheProjectVersion) {
  // The build supplies this macro. Other tests in this file spell out 1.0.3 and build 40 in their
  // expected replies, so a new version has to be entered there as well, while this test follows
  // the macro by itself.
  const std::string project = PAVIX_PROJECT_VERSION;
  ASSERT_TRUE(shell::parse_semver(project).ok()) << project;
  EXPECT_EQ(app_->context().config.version, project);
  EXPECT_EQ(shell::to_string(app_->context().package_info.version), project);
  EXPECT_EQ(json::parse(post("get_app_build_info", json::object())).at("value").at("version"), project);
  EXPECT_EQ(json::parse(post("plugin:app|version", json::object())).at("value"), project);
}

TEST_F(BridgeRouting, MessagesThatAreNotCallsAreRefused) {
  const std::string not_json = refused("IPC call refused: the message is not a JSON object");
  EXPECT_EQ(post_raw(""), not_json);
  // Bytes that are not UTF-8 are answered as ordinary bad input, with no exception reaching the
  // caller.
  EXPECT_EQ(post_raw("\xff\xfe"), not_json);
  // The brackets are never closed, yet the reply speaks of depth: nesting is judged before the
  // text is reported as malformed.
  EXPECT_EQ(post_raw(std::string(100000, '[')), refused("IPC call refused: the message is nested too deeply"));
}

TEST_F(BridgeRouting, ArgumentsThatAreNoObjectNameNoArgument) {
  const std::string info = R"({"ok":true,"value":{"build":"40","version":"1.0.3"}})";
  const std::string no_dir_path = refused(
      "invalid args `dirPath` for command `read_audio_files_in_dir`: command read_audio_files_in_dir missing "
      "required key dirPath");
  // For each value a command without arguments still works, and one that needs dirPath reports a
  // missing key, not a wrong type. The text "dirPath" is among them because a string equal to the
  // key's name must not pass for the key.
  for (const json& args : {json(nullptr), json(5), json::array({1, 2}), json("dirPath")}) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(post("get_app_build_info", args), info);
    EXPECT_EQ(post("read_audio_files_in_dir", args), no_dir_path);
  }
  // Leaves args out of the message altogether, which post() cannot do.
  EXPECT_EQ(post_raw(json{{"secret", secret_}, {"cmd", "get_app_build_info"}}.dump()), info);
}

TEST_F(BridgeRouting, DialogOptionsAndAnswers) {
  const json options = {{"multiple", true},
                        {"directory", false},
                        {"title", "Pick"},
                        {"defaultPath", "/music"},
                        {"filters", json::array({json::object({{"name", "Audio & Video"}, {"extensions", json::array({"mp3", "MOV"})}})})}};
  // Sets what the fake dialog will return: a list of paths for a choice, or nothing, as after
  // reset() below, for a dialog closed without one.
  log_->dialog_answer = std::vector<std::string>{"/m/a.mp3", "/m/b.mov"};
  // With multiple set, the page receives an array. The later call without it gets a plain string,
  // although the backend again answers with a list.
  EXPECT_EQ(post("plugin:dialog|open", {{"options", options}}), R"({"ok":true,"value":["/m/a.mp3","/m/b.mov"]})");
  ASSERT_EQ(log_->dialogs.size(), 1U);
  const auto& seen = log_->dialogs.front();
  EXPECT_TRUE(seen.multiple);
  EXPECT_EQ(seen.title, "Pick");
  EXPECT_EQ(seen.default_path, "/music");
  ASSERT_EQ(seen.filters.size(), 1U);
  EXPECT_EQ(seen.filters.front().name, "Audio & Video");
  // Extensions reach the backend as the page wrote them, so MOV is still in upper case here.
  EXPECT_EQ(seen.filters.front().extensions, (std::vector<std::string>{"mp3", "MOV"}));

  log_->dialog_answer = std::vector<std::string>{"/m"};
  EXPECT_EQ(post("plugin:dialog|open", {{"options", {{"directory", true}}}}), R"({"ok":true,"value":"/m"})");
  EXPECT_TRUE(log_->dialogs.back().directory);
  log_->dialog_answer.reset();
  EXPECT_EQ(post("plugin:dialog|open", json::object()), R"({"ok":true,"value":null})");

  // One wrong type or gap per entry: options that are no object, a text for a flag, a filter
  // without extensions, an extension that is a number, filters that are no list, and a numeric
  // title.
  const std::vector<json> bad = {
      5,
      json::object({{"multiple", "yes"}}),
      json::object({{"filters", json::array({json::object({{"name", "x"}})})}}),
      json::object({{"filters", json::array({json::object({{"name", "x"}, {"extensions", json::array({1})}})})}}),
      json::object({{"filters", "x"}}),
      json::object({{"title", 3}})};
  // Counted before the loop, so that a dialog opened by any of the bad calls would show as a
  // difference.
  const auto dialogs_before = log_->dialogs.size();
  for (const auto& options_arg : bad) {
    const auto reply = json::parse(post("plugin:dialog|open", {{"options", options_arg}}));
    EXPECT_EQ(reply.at("ok"), false) << options_arg.dump();
    EXPECT_TRUE(reply.at("error").get<std::string>().starts_with(
        "invalid args `options` for command `plugin:dialog|open`: "))
        << reply.dump();
  }
  EXPECT_EQ(log_->dialogs.size(), dialogs_before) << "no dialog for bad options";
}

TEST_F(BridgeRouting, EventsReachTheListenersOfTheCurrentDocumentOnly) {
  const auto listen = json::parse(post("plugin:event|listen", {{"event", "google-auth-result"}, {"handler", 7}}));
  ASSERT_EQ(listen.at("ok"), true);
  // The id names the registration and is needed to unlisten; it is separate from the handler
  // number 7, which the page chose for its callback.
  const auto id = listen.at("value").get<std::uint64_t>();
  post("plugin:event|listen", {{"event", "other"}, {"handler", 8}});
  post("plugin:event|listen", {{"event", "google-auth-result"}, {"target", "elsewhere"}, {"handler", 9}});

  // From native code, on any thread.
  std::thread([this] { app_->emit("google-auth-result", {{"email", "a@b.c"}}); }).join();
  // The event was emitted on another thread, so the backend's pending work is drained before
  // scripts are counted. Calls posted from this thread below need no drain.
  log_->drain();
  // One script for three listeners: handler 8 waits for another event, and handler 9 asked for the
  // target "elsewhere".
  ASSERT_EQ(log_->scripts.size(), 1U);
  EXPECT_EQ(log_->scripts.front(),
            "main: (function(){var b=window.__PAVIX_IPC__;if(b)b.runCallback(7,{\"event\":\"google-auth-result\","
            "\"id\":" + std::to_string(id) + ",\"payload\":{\"email\":\"a@b.c\"}});})();");

  // From the page; emit_to a label reaches that window's listeners.
  EXPECT_EQ(post("plugin:event|emit", {{"event", "other"}, {"payload", "\xe2\x80\xa8"}}), R"({"ok":true,"value":null})");
  ASSERT_EQ(log_->scripts.size(), 2U);
  // This listener was the second to register, hence id 2. U+2028 is escaped because older
  // JavaScript engines treat the raw character as a line break inside a string literal.
  EXPECT_NE(log_->scripts.back().find("runCallback(8,{\"event\":\"other\",\"id\":2,\"payload\":\"\\u2028\"})"),
            std::string::npos);
  // The target may be an object with a kind and a label, as here, or a bare label, as in the next
  // call. Without a payload the event is still delivered.
  post("plugin:event|emit_to", {{"target", {{"kind", "WebviewWindow"}, {"label", "main"}}},
                                {"event", "google-auth-result"}});
  EXPECT_EQ(log_->scripts.size(), 3U) << "the listener for another label hears nothing";
  post("plugin:event|emit_to", {{"target", "elsewhere"}, {"event", "google-auth-result"}});
  EXPECT_EQ(log_->scripts.size(), 3U) << "no window of that label";

  // Unlisten, then a new top-level document drops the rest.
  EXPECT_EQ(post("plugin:event|unlisten", {{"event", "google-auth-result"}, {"eventId", id}}),
            R"({"ok":true,"value":null})");
  post("plugin:event|emit", {{"event", "google-auth-result"}});
  EXPECT_EQ(log_->scripts.size(), 3U);
  // Handlers 8 and 9 are left; the removed registration was the one for handler 7.
  EXPECT_EQ(app_->events().size(), 2U);
  // A new document in the window has none of the old callbacks, so both remaining registrations
  // go, including the one whose target is "elsewhere".
  log_->ipc.on_document_start("main");
  EXPECT_EQ(app_->events().size(), 0U);
  post("plugin:event|emit", {{"event", "other"}});
  EXPECT_EQ(log_->scripts.size(), 3U);

  // Argument errors.
  const std::vector<json> bad = {{{"handler", 1}},
                                 {{"event", "a b"}, {"handler", 1}},
                                 {{"event", ""}, {"handler", 1}},
                                 {{"event", "x"}, {"handler", -1}},
                                 {{"event", "x"}, {"handler", "1"}},
                                 {{"event", "x"}, {"handler", 1}, {"target", 5}}};
  // The entries lack an event, give one with a space or an empty one, use a negative or textual
  // handler, or pass a number as target. Their messages differ, so just the common beginning is
  // compared.
  for (const auto& args : bad) {
    const auto reply = json::parse(post("plugin:event|listen", args));
    EXPECT_EQ(reply.at("ok"), false) << args.dump();
    EXPECT_TRUE(reply.at("error").get<std::string>().starts_with("invalid args `")) << reply.dump();
  }
  // A refused call must not leave a listener behind.
  EXPECT_EQ(app_->events().size(), 0U);
}

TEST_F(BridgeRouting, DispatcherNamesAreExact) {
  // The s suffix keeps the NUL in the second name, making it 19 characters long; as a plain
  // literal it would end there and equal the valid name of 18. The last entry is a shell command,
  // which this dispatcher does not know either.
  const std::vector<std::string> unknown = {"",
                                            "get_app_build_info\0"s,
                                            "Get_app_build_info",
                                            "get_app_build",
                                            "read_audio_files_in",
                                            "copy_files_to_playlist_dir_",
                                            " get_app_build_info",
                                            "check_for_updates_",
                                            "Download_and_install_update",
                                            "plugin:event|listen"};
  for (const auto& name : unknown) {
    bool answered = false;
    shell::Invoke call{name, json::object(), "main", "http://localhost:3001/",
                       shell::Responder([&](bool, std::string) { answered = true; })};
    // The dispatcher is called directly here. It returns false and leaves the responder untouched,
    // so its caller can still try the shell's commands or send the "not found" reply.
    EXPECT_FALSE(app::invoke_handler(*app_, call)) << name;
    EXPECT_FALSE(answered) << "the shell answers unknown names, not the dispatcher";
  }
}

}  // namespace
