// The update button in the real window: the test build, copied into a
// scratch program folder with a release marker, runs from there under a
// virtual X server against the loopback update host. A good package replaces
// the folder and the program starts again from it; a package signed with
// another key changes nothing and the button offers the version again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "fake_backend.hpp"
#include "port_lock.hpp"
#include "update_support.hpp"
#include "window_run.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::MinisignKey;
using test_support::ScratchDir;
using test_support::shell_quote;

class UpdateWindowSelfTest : public test_support::UpdateHostSuite<UpdateWindowSelfTest> {
 public:
  static void make_packages() {
    const fs::path release = dir_->path() / "release";
    copy_program(release, "release 1.0.4");
    test_support::pack(release, packages_ / "good.tar.gz");
    key_->sign(packages_ / "good.tar.gz", "version:1.0.4 target:linux-x86_64");
    fs::copy_file(packages_ / "good.tar.gz", packages_ / "other-key.tar.gz");
    other_->sign(packages_ / "other-key.tar.gz", "version:1.0.4 target:linux-x86_64");
  }

 protected:
  // The test build as an installed program folder.
  static void copy_program(const fs::path& folder, const std::string& marker) {
    fs::create_directories(folder / "webext");
    fs::copy_file(fs::path(PAVIX_BINARY_DIR) / "pavix-music", folder / "pavix-music");
    fs::copy_file(fs::path(PAVIX_BINARY_DIR) / "webext/pavix_asset_extension.so",
                  folder / "webext/pavix_asset_extension.so");
    test_support::write_file(folder / ".pavix-release", marker + "\n");
  }

  // Runs the program from `app` with the update endpoint `endpoint`; its
  // whole output (both runs when it restarts).
  test_support::CommandOutput run(const fs::path& app, const std::string& endpoint, const fs::path& screenshot) {
    const std::string tests = PAVIX_TESTS_DIR;
    // The script beside the packages: the test checks what is left beside the program's folder.
    const fs::path script =
        window_run::write_script(dir_->path(), "update", window_run::Json::object(), {"wait.js", "update_selftest.js"});
    const std::string command =
        "env XDG_DATA_HOME=" + shell_quote((scratch_.path() / "data").string()) +
        " XDG_CACHE_HOME=" + shell_quote((scratch_.path() / "cache").string()) +
        " PAVIX_TEST_UPDATE_ENDPOINT=" + shell_quote(host_->url(endpoint)) +
        " PAVIX_TEST_UPDATE_PUBKEY=" + shell_quote(key_->pubkey_base64()) +
        " LSAN_OPTIONS=suppressions=" + shell_quote(tests + "/app/lsan.supp") +
        " timeout 150 " + test_support::xvfb_run() + " -s '-screen 0 1920x1080x24' " + shell_quote((app / "pavix-music").string()) +
        " --self-test=" + shell_quote(script.string()) + " --screenshot=" +
        shell_quote(screenshot.string());
    return test_support::run_command(command, true);
  }

  // Each test's runs of the program hold the machine's port-3001 lock.
  void SetUp() override { ASSERT_TRUE(port_.ok()) << port_.error(); }

  static json report(const std::string& out) {
    const auto start = out.rfind("SELFTEST ");
    if (start == std::string::npos) return json();
    return json::parse(out.substr(start + 9, out.find('\n', start) - start - 9), nullptr, false);
  }

  const test_support::Port3001Lock port_;
};

TEST_F(UpdateWindowSelfTest, TheButtonInstallsTheReleaseAndTheProgramRestartsFromIt) {
  const fs::path app = scratch_.path() / "app";
  copy_program(app, "release 1.0.3");
  struct stat before {};
  ASSERT_EQ(::stat((app / "pavix-music").c_str(), &before), 0);
  // An earlier install was killed half-way: its staging folder is still there.
  const fs::path leftover = scratch_.path() / ".app.staging-Kx7q2Z";
  copy_program(leftover, "release 1.0.2");

  const auto out = run(app, "/v/1.0.4/latest.json?package=good.tar.gz&throttle=2500&once=1",
                       fs::path(PAVIX_BINARY_DIR) / "update-restarted.png");
  ASSERT_EQ(out.exit_code, 0) << out.out;
  EXPECT_NE(out.out.find("UPDATE-OFFERED v1.0.4"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("UPDATE-INSTALLING Updating..."), std::string::npos) << out.out;
  // The install's call stayed pending until the restart: the page saw no
  // failure and the button showed nothing after "Updating...".
  EXPECT_EQ(out.out.find("Update install failed"), std::string::npos) << out.out;
  EXPECT_EQ(out.out.find("IPC call failed"), std::string::npos) << out.out;
  for (std::size_t at = out.out.find("UPDATE-LABEL "); at != std::string::npos; at = out.out.find("UPDATE-LABEL ", at + 1)) {
    EXPECT_EQ(out.out.substr(at, out.out.find('\n', at) - at), "UPDATE-LABEL Updating...") << out.out;
  }
  // One report only: the first run never answered, it was replaced.
  EXPECT_EQ(out.out.find("SELFTEST "), out.out.rfind("SELFTEST ")) << out.out;
  const json result = report(out.out);
  ASSERT_TRUE(result.is_object()) << out.out;
  EXPECT_EQ(result.value("ok", false), true) << result.dump(2);
  EXPECT_EQ(result.at("result").at("first"), "Up to date") << result.dump(2);
  EXPECT_EQ(result.at("executable"), (app / "pavix-music").string());

  // The folder is the package's, its program a new file.
  EXPECT_EQ(test_support::read_file(app / ".pavix-release"), "release 1.0.4\n");
  struct stat after {};
  ASSERT_EQ(::stat((app / "pavix-music").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(test_support::snapshot(app), test_support::snapshot(dir_->path() / "release"));
  EXPECT_FALSE(fs::exists(leftover)) << "the start did not remove the leftover staging folder";
  for (const auto& entry : fs::directory_iterator(scratch_.path())) {
    EXPECT_TRUE(entry.path().filename() == "app" || entry.path().filename() == ".app.update-lock" ||
                entry.path().filename() == "data" || entry.path().filename() == "cache")
        << "left over: " << entry.path();
  }
}

TEST_F(UpdateWindowSelfTest, APackageSignedWithAnotherKeyChangesNothing) {
  const fs::path app = scratch_.path() / "app";
  copy_program(app, "release 1.0.3");
  const auto before = test_support::snapshot(app);

  const auto out =
      run(app, "/v/1.0.4/latest.json?package=other-key.tar.gz&throttle=500", fs::path(PAVIX_BINARY_DIR) / "update-failed.png");
  ASSERT_EQ(out.exit_code, 0) << out.out;
  EXPECT_NE(out.out.find("Update install failed:"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("Install failed: the package was signed with key"), std::string::npos) << out.out;
  const json result = report(out.out);
  ASSERT_TRUE(result.is_object()) << out.out;
  EXPECT_EQ(result.value("ok", false), true) << result.dump(2);
  EXPECT_EQ(result.at("result").at("phase"), "failed");
  EXPECT_EQ(result.at("result").at("installing"), "Updating...");
  EXPECT_EQ(result.at("result").at("failed"), "Update failed");
  EXPECT_NE(result.at("result").value("title", "").find("Install failed: the package was signed with key"),
            std::string::npos) << result.dump(2);
  EXPECT_EQ(test_support::snapshot(app), before);
}

}  // namespace
