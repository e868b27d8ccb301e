// The IPC bridge in the real executable: window "main" in a virtual X server
// runs app/ipc_selftest.js and reports what the page got back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
#include "files.hpp"
#include "port_lock.hpp"
#include "process.hpp"

namespace {

using nlohmann::json;
using test_support::ScratchDir;


// JSON equality is exact, so a rejection must carry these three keys and nothing else. A page
// value whose type is not "string", such as an Error object, fails the comparison.
json rejected(const std::string& text) { return json{{"ok", false}, {"error", text}, {"type", "string"}}; }
json resolved(const json& value) { return json{{"ok", true}, {"value", value}}; }
// What postMessage itself resolves with: the bridge's reply text.
json refused_reply(const std::string& text) {
  // The reply is compared as text, so key order counts. ordered_json keeps "ok" ahead of "error",
  // while plain json sorts keys and would put "error" first.
  return resolved(nlohmann::ordered_json{{"ok", false}, {"error", text}}.dump());
}

TEST(IpcWindowSelfTest, ThePageReachesTheDispatcherAndTheShellThroughTheBridgeOnly) {
  // Declared first so that it is released last, after the program has exited and the scratch
  // folder is gone.
  const test_support::Port3001Lock port;
  ASSERT_TRUE(port.ok()) << port.error();
  ScratchDir dir;
  const auto music = dir.path() / "music";
  std::filesystem::create_directories(music);
  // Each temporary stream closes at the end of its statement, so the files are complete before the
  // program starts. The names are created out of order, one has an upper-case extension and one is
  // not audio; the scan check below depends on all three.
  for (const char* name : {"b.mp3", "a.FLAC", "notes.txt"}) std::ofstream(music / name) << name;

  // The script with the fixture folder filled in, its waits in front.
  const std::string app_files = std::string(PAVIX_TESTS_DIR) + "/app/";
  std::string script = test_support::read_file(app_files + "wait.js") + test_support::read_file(app_files + "ipc_selftest.js");
  // Each search restarts at the beginning, so the folder's path must not contain %DIR% itself. The
  // path goes in unescaped and has to be valid where the script places it.
  for (auto at = script.find("%DIR%"); at != std::string::npos; at = script.find("%DIR%")) {
    script.replace(at, 5, music.string());
  }
  const auto script_path = dir.path() / "ipc_selftest.js";
  std::ofstream(script_path) << script;

  const std::string tests = PAVIX_TESTS_DIR;
  // The XDG variables keep the program's data inside the scratch folder, which also makes the
  // copy's destination predictable below. Paths sit in single quotes and so must not contain one.
  // A hang ends through timeout with a non-zero status, and 2>&1 lets the secret search cover
  // stderr as well.
  const std::string command =
      "env XDG_DATA_HOME='" + (dir.path() / "data").string() + "' XDG_CACHE_HOME='" + (dir.path() / "cache").string() +
      "' LSAN_OPTIONS=suppressions='" + tests + "/app/lsan.supp' timeout 120 " + test_support::xvfb_run() + " -s '-screen 0 1920x1080x24' '" +
      PAVIX_BINARY_DIR "/pavix-music' --self-test='" + script_path.string() + "' 2>&1";
  const auto run = test_support::run_command(command);
  ASSERT_EQ(run.exit_code, 0) << run.out;
  const auto start = run.out.find("SELFTEST ");
  ASSERT_NE(start, std::string::npos) << run.out;
  // The marker is 9 characters long. With it at 100 and the newline at 150, this takes 41
  // characters from 109. Without a newline the count is huge and substr stops at the end of the
  // output.
  const auto line = run.out.substr(start + 9, run.out.find('\n', start) - start - 9);
  // With exceptions off, bad JSON gives a discarded value, which fails the object check and prints
  // the whole output.
  const auto report = json::parse(line, nullptr, false);
  ASSERT_TRUE(report.is_object()) << run.out;
  ASSERT_EQ(report.value("ok", false), true) << report.dump(2);
  const auto& page = report.at("result");
  // The secret the page's calls carry works, and it never reaches the output.
  const auto& secret = page.at("secret");
  // The page reports the secret backwards because the report is itself part of the output. Written
  // forwards, it would be found by the search below.
  ASSERT_TRUE(secret.at("reversed").is_string()) << secret.dump();
  const std::string reversed = secret.at("reversed").get<std::string>();
  const std::string value(reversed.rbegin(), reversed.rend());
  EXPECT_EQ(value.size(), 64U);
  // This is reply text too, but plain json will do here: "ok" sorts before "value", and "build"
  // before "version".
  EXPECT_EQ(secret.at("works"), resolved(json({{"ok", true}, {"value", {{"build", "40"}, {"version", "1.0.3"}}}}).dump()));
  EXPECT_EQ(run.out.find(value), std::string::npos) << "the secret is in the output";

  EXPECT_EQ(page.at("bridge"),
            json({{"type", "object"}, {"frozen", true}, {"writable", false}, {"configurable", false}, {"same", true}}));

  // The program's commands.
  const json info = {{"build", "40"}, {"version", "1.0.3"}};
  // A new build number or version must also be changed in the secret check above and the shell's
  // version check below.
  EXPECT_EQ(page.at("buildInfo"), resolved(info));
  // Two plain strings make an array here, not a key and its value.
  EXPECT_EQ(page.at("buildInfoKeys"), json({"build", "version"}));
  EXPECT_EQ(page.at("buildInfoExtraArgs"), resolved(info));
  EXPECT_EQ(page.at("noArgs"), resolved(info));
  EXPECT_EQ(page.at("caseDiffers"), rejected("Command Get_App_Build_Info not found"));
  EXPECT_EQ(page.at("prefix"), rejected("Command get_app_build not found"));
  EXPECT_EQ(page.at("nonObjectArgs"), json::array({resolved(info), resolved(info), resolved(info)}));
  // The exception comes back as a rejection, and the zero exit status above shows that the program
  // survived it.
  EXPECT_EQ(page.at("taskThrows"), rejected("self_test_throw_in_task failed: the task threw"));
  EXPECT_EQ(page.at("dirPathMissing"),
            rejected("invalid args `dirPath` for command `read_audio_files_in_dir`: command read_audio_files_in_dir "
                     "missing required key dirPath"));
  EXPECT_EQ(page.at("dirPathNumber"), rejected("invalid args `dirPath` for command `read_audio_files_in_dir`: "
                                               "invalid type: number, expected a string"));
  // The result is in name order, accepts the upper-case extension and leaves out notes.txt.
  EXPECT_EQ(page.at("scan"), resolved(json::array({{{"name", "a.FLAC"}, {"path", (music / "a.FLAC").string()}},
                                                   {{"name", "b.mp3"}, {"path", (music / "b.mp3").string()}}})));
  EXPECT_EQ(page.at("notADir"), rejected("Not a directory"));
  const auto dest = dir.path() / "data" / "com.pavix.player" / "playlists" / "p1" / "b.mp3";
  EXPECT_EQ(page.at("copy"),
            resolved(json::array({{{"destPath", dest.string()}, {"srcPath", (music / "b.mp3").string()}}})));
  // Looks on disk, since the reply alone does not prove that the file was copied.
  EXPECT_TRUE(std::filesystem::is_regular_file(dest));
  EXPECT_EQ(page.at("copyBadId"), rejected("Invalid playlist id"));
  EXPECT_EQ(page.at("copyMissingPaths"),
            rejected("invalid args `filePaths` for command `copy_files_to_playlist_dir`: command "
                     "copy_files_to_playlist_dir missing required key filePaths"));

  // The shell's commands: what the capability grants passes the check (and
  // then fails on its own terms here); the rest is refused by name.
  const auto& shell = page.at("shell");
  const std::string not_allowed = " not allowed: no permission of this window grants it to this page";
  EXPECT_EQ(shell.at("dialogOpen"), rejected("invalid args `options` for command `plugin:dialog|open`: invalid "
                                             "type: number, expected an object"));
  EXPECT_EQ(shell.at("startDragging"), rejected("start_dragging: the primary mouse button is not pressed"));
  EXPECT_EQ(shell.at("dialogSave"), rejected("plugin:dialog|save" + not_allowed));
  EXPECT_EQ(shell.at("log"), rejected("plugin:log|log" + not_allowed));
  EXPECT_EQ(shell.at("minimize"), rejected("plugin:window|minimize" + not_allowed));
  EXPECT_EQ(shell.at("close"), rejected("plugin:window|close" + not_allowed));
  // This text differs from the permission refusal, so a granted command without an implementation
  // can be told from a forbidden one.
  EXPECT_EQ(shell.at("grantedNotBuilt"), rejected("Command plugin:path|join is not supported by this shell"));
  EXPECT_EQ(shell.at("version"), resolved("1.0.3"));
  EXPECT_EQ(shell.at("name"), resolved("Pavix Music"));
  EXPECT_EQ(shell.at("identifier"), resolved("com.pavix.player"));
  EXPECT_EQ(shell.at("openFile"), rejected("only http(s) and mailto URLs can be opened: file:///etc/passwd"));

  // Emit and listen round trip; nothing after unlisten.
  const auto& events = page.at("events");
  // Stops here on failure, because the id that ping expects is read from this result.
  ASSERT_EQ(events.at("listened").at("ok"), true);
  // The id is chosen at run time. The text holds a two-byte letter and U+2028, a line separator
  // that older JavaScript does not accept raw in a string literal.
  const json ping = {{"event", "selftest-ping"},
                     {"id", events.at("listened").at("value")},
                     {"payload", {{"n", 1}, {"text", "h\xc3\xa9 \xe2\x80\xa8"}}}};
  EXPECT_EQ(events.at("heardBefore"), json::array({ping}));
  // Shows that the second emit did arrive, so the unchanged list in heardAfter comes from unlisten
  // and not from a late delivery.
  EXPECT_EQ(events.at("witness"), json::array({{{"n", 2}}})) << "the later emit was delivered";
  EXPECT_EQ(events.at("heardAfter"), json::array({ping}));
  EXPECT_EQ(events.at("unlistened"), resolved(nullptr));
  EXPECT_EQ(events.at("badName").at("ok"), false);

  // Posts that are no bridge calls.
  const auto& malformed = page.at("malformed");
  // These posts resolve instead of rejecting; the refusal is inside the reply text.
  EXPECT_EQ(malformed.at("object"), refused_reply("IPC call refused: the message is not a JSON object"));
  EXPECT_EQ(malformed.at("notJson"), refused_reply("IPC call refused: the message is not a JSON object"));
  EXPECT_EQ(malformed.at("deep"), refused_reply("IPC call refused: the message is nested too deeply"));
  EXPECT_EQ(malformed.at("noSecret"), refused_reply("IPC call refused: the caller is not the window's own page"));

  // A frame has no bridge, and the handler it sees refuses it.
  const auto& frame = page.at("frame");
  EXPECT_EQ(frame.at("title"), "Privacy Policy | Pavix Music") << "the frame shows its own page";
  EXPECT_EQ(frame.at("bridge"), "undefined");
  EXPECT_EQ(frame.at("noSecret"), refused_reply("IPC call refused: the caller is not the window's own page"));
  EXPECT_EQ(frame.at("wrongSecret"), refused_reply("IPC call refused: the caller is not the window's own page"));
  EXPECT_EQ(frame.at("parentReach"), "object") << "same-origin frames share the browser's origin rules";
  // Loading the frame must not drop the main page's listeners.
  EXPECT_EQ(frame.at("listenerAfterFrameLoad"), json::array({"still here"}));
}

}  // namespace
