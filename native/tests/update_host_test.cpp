// The self-updater and the two update commands against the loopback update
// host: checks, downloads, signature checks and installs into scratch program
// folders, and the commands' answers through the program's dispatcher.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_context.hpp"
#include "app/invoke_handler.hpp"
#include "fake_backend.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "shell/plugins/updater/install.hpp"
#include "shell/plugins/updater/updater.hpp"
#include "shell/unique_fd.hpp"
#include "shell/plugins/updater_plugin.hpp"
#include "update_support.hpp"

// Drives the self-updater end to end, from reading a release manifest to swapping a program
// folder. The fixture makes signed, damaged and oddly built packages once, and a test picks its
// behaviour through the path and query of the manifest address. options() turns that address into
// updater settings, check() and install() run the stages, and snapshot() with leftovers() shows
// what the run did to the disk. The derived command fixture sends the same addresses through the
// program's dispatcher, where answers arrive later and are waited for.
shell::AssetRecord fixture_asset_record();

namespace {

namespace fs = std::filesystem;
namespace updater = shell::updater;
using nlohmann::json;
using test_support::FakeBackend;
using test_support::FakeBackendLog;
using test_support::MinisignKey;
using test_support::ScratchDir;
using test_support::snapshot;
using test_support::UpdateHost;

// This text is signed along with the package, and its version has to match the one the manifest
// offers. Most tests that install therefore ask for /v/1.0.4/.
constexpr const char* kComment = "version:1.0.4 target:linux-x86_64";

// One host, two keys and the packages every test uses, made once.
class UpdateHostTest : public test_support::UpdateHostSuite<UpdateHostTest> {
 public:
  // The good package has to be made first: the edited, flipped and absent variants below take
  // their bytes or their signature from it. Each variant has one fault, so a test can tie a
  // refusal to that fault.
  static void make_packages() {
    const fs::path release = dir_->path() / "release-1.0.4";
    test_support::make_release_folder(release, "release 1.0.4");
    add_package("good.tar.gz", release, kComment, *key_);
    add_package("legacy.tar.gz", release, kComment, *key_, true);
    add_package("other-key.tar.gz", release, kComment, *other_);
    // The signature itself is valid here. Only the signed version differs from the manifest's
    // 1.0.4, which stands for an old release offered again under a newer number.
    add_package("names-1.0.2.tar.gz", release, "version:1.0.2 target:linux-x86_64", *key_);
    // Same bytes as the good package, its signature's comment edited.
    fs::copy_file(packages_ / "good.tar.gz", packages_ / "edited-comment.tar.gz");
    std::string signature = test_support::read_file(packages_ / "good.tar.gz.minisig");
    // Both versions are five characters long, so the rest of the signature file keeps its layout
    // and only the signed text changes. If kComment stops naming 1.0.4, find() returns npos and
    // replace() throws.
    signature.replace(signature.find("1.0.4"), 5, "1.0.9");
    test_support::write_file(packages_ / "edited-comment.tar.gz.minisig", signature);
    // One flipped byte in the middle of the good package.
    std::string flipped = test_support::read_file(packages_ / "good.tar.gz");
    // The XOR inverts one bit, so the byte is certain to change while the file keeps its length. A
    // size check alone could not notice it.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    test_support::write_file(packages_ / "flipped.tar.gz", flipped);
    fs::copy_file(packages_ / "good.tar.gz.minisig", packages_ / "flipped.tar.gz.minisig");
    // Signed, but holding a link or a ".." name.
    add_crafted("link.tar.gz", "link");
    add_crafted("dotdot.tar.gz", "dotdot");
    add_crafted("setuid.tar.gz", "setuid");
    add_crafted("no-marker.tar.gz", "no-marker");
    // Signed for 1.0.4, but no package exists under that name.
    test_support::write_file(packages_ / "absent.tar.gz.minisig",
                             test_support::read_file(packages_ / "good.tar.gz.minisig"));
    // A large package for the throttled download (incompressible bytes).
    const fs::path big = dir_->path() / "release-big";
    test_support::make_release_folder(big, "release big");
    // Random bytes hardly shrink under gzip, so the package stays near 8,000,000 bytes. A filler
    // that compressed well could arrive before the tests had a chance to interrupt the transfer.
    test_support::run_command("head -c 8000000 /dev/urandom > " + test_support::shell_quote((big / "filler").string()));
    add_package("big.tar.gz", big, kComment, *key_);
  }

 protected:
  static void add_package(const std::string& name, const fs::path& folder, const std::string& comment,
                          const MinisignKey& key, bool legacy = false) {
    // Packing comes before signing because the signature covers the finished archive. The
    // signature lands beside it under the same name plus .minisig.
    test_support::pack(folder, packages_ / name);
    key.sign(packages_ / name, comment, legacy);
  }

  // A release archive with one bad entry, built with Python's tarfile.
  static void add_crafted(const std::string& name, const std::string& kind) {
    // The entries a release needs are written first, so the archive differs from a good one only
    // by the entry that kind selects, or by the missing marker. Unpacked into a folder beside the
    // program's, webext/../../escaped would climb one level above that folder and land in the
    // scratch folder, where BadPackagesInstallNothing looks for it.
    const std::string script = R"PY(
import io, sys, tarfile
out, kind = sys.argv[1], sys.argv[2]
def add(tar, name, data=b"x", mode=0o644):
    info = tarfile.TarInfo(name); info.size = len(data); info.mode = mode
    tar.addfile(info, io.BytesIO(data))
with tarfile.open(out, "w:gz") as tar:
    add(tar, "pavix-music", b"#!/bin/sh\n", 0o755)
    add(tar, "webext/pavix_asset_extension.so", b"ext")
    if kind != "no-marker": add(tar, ".pavix-release", b"crafted\n")
    if kind == "link":
        info = tarfile.TarInfo("webext/escape.so"); info.type = tarfile.SYMTYPE; info.linkname = "/etc/passwd"
        tar.addfile(info)
    if kind == "dotdot": add(tar, "webext/../../escaped", b"out")
    if kind == "setuid": add(tar, "helper", b"#!/bin/sh\n", 0o4755)
)PY";
    const auto made = test_support::run_command("python3 -c " + test_support::shell_quote(script) + " " +
                                                    test_support::shell_quote((packages_ / name).string()) + " " + kind,
                                                true);
    // A failed assertion returns from this helper only, so the package stays unsigned while
    // make_packages goes on with the next one. The helper has to return void for ASSERT_EQ to
    // compile.
    ASSERT_EQ(made.exit_code, 0) << made.out;
    // Signed with the key that options() accepts, so a refusal has to come from looking at the
    // entries and not from the signature.
    key_->sign(packages_ / name, kComment);
  }

  // A scratch program folder "app" holding release 1.0.3.
  fs::path make_app_folder() {
    // The name "app" is relied on elsewhere: leftovers() skips it, and the lock and staging names
    // the tests look for are built from it.
    const fs::path app = scratch_.path() / "app";
    test_support::make_release_folder(app, "release 1.0.3");
    return app;
  }

  // The app folder stays empty for tests that only check, since they install nothing. The version
  // is fixed at 1.0.3, so a manifest for 1.0.4 counts as newer and one for 1.0.2 as older.
  updater::UpdaterOptions options(const std::string& manifest_path, const fs::path& app_dir = {}) const {
    updater::UpdaterOptions options;
    options.endpoints = {host_->url(manifest_path)};
    options.pubkey = key_->pubkey_base64();
    options.current_version = shell::parse_semver("1.0.3").value();
    options.app_dir = app_dir;
    return options;
  }

  // A failure to make the updater gets its own prefix and is returned like a failed check, so
  // callers have a single result to look at. Success with an empty optional means the host
  // answered and has nothing newer.
  static shell::Result<std::optional<updater::Update>> check(const updater::UpdaterOptions& options) {
    auto made = updater::Updater::make(options);
    if (!made) return shell::fail("unavailable: " + made.error());
    return made.value().check();
  }

  // Runs check and download on one updater and gives each earlier stage its own error text. "No
  // update" is an error here, so a test that expects a refused package cannot pass because nothing
  // was offered.
  static shell::Status install(const updater::UpdaterOptions& options) {
    auto made = updater::Updater::make(options);
    if (!made) return shell::fail("unavailable: " + made.error());
    auto update = made.value().check();
    if (!update) return shell::fail("check: " + update.error());
    if (!update.value()) return shell::fail("no update");
    return made.value().download_and_install(*update.value(), nullptr, nullptr);
  }

  // Names left beside the program's folder, other than the folder itself.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_.path())) {
      const auto name = entry.path().filename().string();
      // The lock file may stay behind after an install, so it does not count as a leftover.
      // Anything else, such as a staging folder, does.
      if (name != "app" && name != ".app.update-lock") names.push_back(name);
    }
    return names;
  }
};

TEST_F(UpdateHostTest, OnlyAStrictlyNewerReleaseIsAnUpdate) {
  struct Case {
    const char* version;
    bool newer;
  };
  // The cases follow version precedence, not text order. 1.0.3+7 equals 1.0.3 because build
  // metadata is ignored, 1.0.4-rc.1 comes before 1.0.4 but after 1.0.3, and 1.0.10 is newer
  // although it sorts before 1.0.3 as text.
  const std::vector<Case> cases = {{"1.0.3", false}, {"1.0.3+7", false},  {"1.0.2", false},     {"0.9.0", false},
                                   {"1.0.4-rc.1", true}, {"1.0.10", true}, {"2.0.0", true}, {"1.0.4", true}};
  for (const auto& c : cases) {
    const auto found = check(options(std::string("/v/") + c.version + "/latest.json?package=good.tar.gz"));
    ASSERT_TRUE(found.ok()) << c.version << ": " << found.error();
    EXPECT_EQ(found.value().has_value(), c.newer) << c.version;
    if (!found.value()) continue;
    EXPECT_EQ(found.value()->version, c.version);
    EXPECT_EQ(found.value()->current_version, "1.0.3");
    EXPECT_EQ(found.value()->body, std::optional<std::string>(std::string("Release ") + c.version));
  }
  const auto no_notes = check(options("/v/1.0.4/latest.json?package=good.tar.gz&notes=none"));
  // The message asks for error() only when the result failed, because a result that is ok but
  // empty has no error to print.
  ASSERT_TRUE(no_notes.ok() && no_notes.value()) << (no_notes.ok() ? "no update" : no_notes.error());
  EXPECT_FALSE(no_notes.value()->body.has_value());
  // Status 204 is a proper answer meaning no release, unlike the 404 and 500 that count as
  // failures in the next test.
  const auto no_content = check(options("/status/204/latest.json"));
  ASSERT_TRUE(no_content.ok()) << no_content.error();
  EXPECT_FALSE(no_content.value().has_value());
}

TEST_F(UpdateHostTest, FailedChecksSayWhy) {
  struct Case {
    std::string endpoint;
    const char* error;
  };
  // Plain http is accepted for the loopback address, which is why port 1 gets as far as a failed
  // request, while example.com over http is refused for its address. The redirect cases show that
  // the same rule holds for the place a redirect leads to.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:1/latest.json", "request to http://127.0.0.1:1/latest.json failed"},
      {host_->url("/status/500/latest.json"), "answered with status 500"},
      {host_->url("/status/404/latest.json"), "answered with status 404"},
      {host_->url("/garbage/latest.json"), "not valid JSON"},
      {host_->url("/v/1.0.4/latest.json?package=good.tar.gz&target=none"),
       "release 1.0.4 has no package for the target linux-x86_64"},
      // Redirects: at most five, and only where an update address may be.
      {host_->url("/loop/latest.json"), "more than 5 redirects"},
      {host_->url("/redirect/6/v/1.0.4/latest.json?package=good.tar.gz"), "more than 5 redirects"},
      {host_->url("/redirect-to?url=http://example.com/latest.json"),
       "redirected to http://example.com/latest.json: the address http://example.com/latest.json is not https"},
      {host_->url("/redirect-to?url=ftp://127.0.0.1/latest.json"), "redirected to ftp://127.0.0.1/latest.json"},
  };
  for (const auto& c : cases) {
    auto opts = options("");
    // Replaces the endpoint list outright, because some cases point to addresses that are not on
    // the test host.
    opts.endpoints = {c.endpoint};
    const auto found = check(opts);
    ASSERT_FALSE(found.ok()) << c.endpoint;
    EXPECT_NE(found.error().find(c.error), std::string::npos) << c.endpoint << ": " << found.error();
  }
  // Five redirects are followed, for the manifest and for the package.
  const auto redirected = check(options("/redirect/5/v/1.0.4/latest.json?package=good.tar.gz&redirects=5"));
  ASSERT_TRUE(redirected.ok()) << redirected.error();
  ASSERT_TRUE(redirected.value().has_value());
  // This is the address as the manifest gave it, before any redirect is followed, since a check
  // does not fetch the package. The install test with redirects=5 is the one that follows it.
  EXPECT_EQ(redirected.value()->url.path, "/redirect/5/packages/good.tar.gz");
  // An older release without our target is simply no update.
  const auto older = check(options("/v/1.0.2/latest.json?target=none"));
  // The version is compared before the target is looked up. With target=none, 1.0.4 fails for want
  // of a package, but 1.0.2 is already ruled out as older.
  ASSERT_TRUE(older.ok()) << older.error();
  EXPECT_FALSE(older.value().has_value());
  // Endpoints are asked in turn: a failing one does not hide the next.
  auto two = options("/status/500/latest.json");
  two.endpoints.push_back(host_->url("/v/1.0.4/latest.json?package=good.tar.gz"));
  const auto second = check(two);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(second.value().has_value());
}

TEST_F(UpdateHostTest, BadPackagesInstallNothing) {
  struct Case {
    const char* package;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"other-key.tar.gz", "not with the trusted key"},
      {"flipped.tar.gz", "signature does not verify"},
      {"edited-comment.tar.gz", "trusted comment does not verify"},
      {"names-1.0.2.tar.gz", "signed for version 1.0.2, not 1.0.4"},
      {"absent.tar.gz", "Download request failed with status: 404"},
      {"link.tar.gz", "not a plain file or folder: webext/escape.so"},
      {"dotdot.tar.gz", "name with \"..\""},
      {"setuid.tar.gz", "set-id bits: helper"},
      {"no-marker.tar.gz", "the package is not an installed release"},
  };
  const fs::path app = make_app_folder();
  // One snapshot serves the whole loop, because no case may change the folder. A case that did
  // would make the later ones fail as well.
  const auto before = snapshot(app);
  for (const auto& c : cases) {
    const auto status = install(options(std::string("/v/1.0.4/latest.json?package=") + c.package, app));
    ASSERT_FALSE(status.ok()) << c.package;
    // The reason is checked as well as the failure, so a package refused for some other fault does
    // not pass.
    EXPECT_NE(status.error().find(c.error), std::string::npos) << c.package << ": " << status.error();
    EXPECT_EQ(snapshot(app), before) << c.package;
    EXPECT_EQ(leftovers(), std::vector<std::string>()) << c.package;
  }
  EXPECT_FALSE(fs::exists(scratch_.path() / "escaped"));
}

TEST_F(UpdateHostTest, ASignedPackageReplacesTheFolderInOneStep) {
  // The last entry carries an extra query parameter behind the package name, so the address ends
  // in package=good.tar.gz&redirects=5 and the package is fetched through five redirects.
  for (const char* package : {"good.tar.gz", "legacy.tar.gz", "good.tar.gz&redirects=5"}) {
    const fs::path app = make_app_folder();
    const auto status = install(options(std::string("/v/1.0.4/latest.json?package=") + package, app));
    ASSERT_TRUE(status.ok()) << package << ": " << status.error();
    // Equality with the release folder shows both that the new files arrived and that nothing of
    // release 1.0.3 was left among them.
    EXPECT_EQ(snapshot(app), snapshot(dir_->path() / "release-1.0.4")) << package;
    EXPECT_EQ(fs::status(app).permissions(), fs::perms(0755)) << package;
    EXPECT_EQ(fs::status(app / "pavix-music").permissions(), fs::perms(0755)) << package;
    EXPECT_EQ(fs::status(app / ".pavix-release").permissions(), fs::perms(0644)) << package;
    EXPECT_EQ(leftovers(), std::vector<std::string>()) << package;
    fs::remove_all(app);
  }
  // The host saw the manifest asked as JSON and the package as bytes.
  const auto log = json::parse(host_->requests());
  // Without these flags the loop would also pass on a log that holds neither request. The legacy
  // package is the one looked for because no other test here asks for it.
  bool manifest_seen = false;
  bool package_seen = false;
  for (const auto& request : log) {
    const auto path = request.at("path").get<std::string>();
    if (path == "/v/1.0.4/latest.json?package=legacy.tar.gz") {
      manifest_seen = true;
      EXPECT_EQ(request.at("accept"), "application/json");
    }
    if (path == "/packages/legacy.tar.gz") {
      package_seen = true;
      EXPECT_EQ(request.at("accept"), "application/octet-stream");
    }
  }
  EXPECT_TRUE(manifest_seen && package_seen) << log.dump();
}

TEST_F(UpdateHostTest, AFolderWithoutTheMarkerIsNeverReplaced) {
  // The build tree: an executable and its extension, but no marker.
  const fs::path app = make_app_folder();
  fs::remove(app / ".pavix-release");
  const auto before = snapshot(app);
  // The package is the good one, so the refusal can only concern the folder it would replace.
  const auto status = install(options("/v/1.0.4/latest.json?package=good.tar.gz", app));
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("is not an installed release"), std::string::npos) << status.error();
  EXPECT_EQ(snapshot(app), before);
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

TEST_F(UpdateHostTest, StoppingMidDownloadLeavesTheFolderAsItWas) {
  const fs::path app = make_app_folder();
  const auto before = snapshot(app);
  // Declared before the updater, because the cancelled callback keeps a reference to it and must
  // not outlive it. It is atomic so that it may be read from another thread than the one that sets
  // it.
  std::atomic<bool> stop = false;
  auto opts = options("/v/1.0.4/latest.json?package=big.tar.gz&throttle=20000", app);
  opts.cancelled = [&] { return stop.load(); };
  auto made = updater::Updater::make(opts);
  ASSERT_TRUE(made.ok()) << made.error();
  auto update = made.value().check();
  ASSERT_TRUE(update.ok() && update.value()) << (update.ok() ? "no update" : update.error());
  std::size_t received = 0;
  const auto started = std::chrono::steady_clock::now();
  const auto status = made.value().download_and_install(
      *update.value(),
      [&](std::size_t chunk, std::optional<std::uint64_t> length) {
        received += chunk;
        EXPECT_TRUE(length.has_value());
        stop = true;  // the application ends while bytes arrive
      },
      nullptr);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("cancelled"), std::string::npos) << status.error();
  // Shows that the stop came after bytes had arrived. A cancel before the transfer would leave the
  // folder unchanged too, but would prove less.
  EXPECT_GT(received, 0U);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "the stop was not prompt";
  EXPECT_EQ(snapshot(app), before);
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// A host that answers, but too slowly to ever finish (2 bytes a second passes
// the stall check), fails the check by its deadline; a download likewise.
TEST_F(UpdateHostTest, SlowHostsFailByTheDeadline) {
  auto slow = options("/trickle/latest.json");
  slow.check_time = std::chrono::milliseconds(2000);
  auto started = std::chrono::steady_clock::now();
  const auto found = check(slow);
  ASSERT_FALSE(found.ok());
  EXPECT_NE(found.error().find("no answer in the time allowed"), std::string::npos) << found.error();
  // The lower bound shows that the deadline ended the check and not an earlier error. It leaves
  // 100 ms of slack below the 2000 ms set above.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  const fs::path app = make_app_folder();
  const auto before = snapshot(app);
  auto opts = options("/v/1.0.4/latest.json?package=big.tar.gz&throttle=20000", app);
  opts.check_time = std::chrono::milliseconds(1500);
  // No time for the transfer beyond the check's own.
  opts.download_floor_bytes_per_second = opts.max_package_bytes + 1;
  started = std::chrono::steady_clock::now();
  const auto status = install(opts);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("no answer in the time allowed"), std::string::npos) << status.error();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(snapshot(app), before);
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

TEST_F(UpdateHostTest, OversizedAnswersAreRefusedBeforeTheirBody) {
  auto opts = options("/v/1.0.4/latest.json?package=good.tar.gz", make_app_folder());
  auto made = updater::Updater::make(opts);
  ASSERT_TRUE(made.ok());
  auto update = made.value().check();
  ASSERT_TRUE(update.ok() && update.value());
  // The address is swapped after a real check, so the version and signature stay those of the good
  // package and only the size of the answer can be at fault.
  update.value()->url = shell::parse_url(host_->url("/oversize/x")).value();
  const auto started = std::chrono::steady_clock::now();
  const auto status = made.value().download_and_install(*update.value(), nullptr, nullptr);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("larger than"), std::string::npos) << status.error();
  // The short limit is what shows that the refusal did not wait for the body.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(UpdateHostTest, StagingLeftoversOfACutShortInstallAreRemoved) {
  const fs::path app = make_app_folder();
  const auto before = snapshot(app);
  const fs::path beside = scratch_.path();
  // What a killed install leaves: the unpacked release, or the old copy after the swap.
  test_support::make_release_folder(beside / ".app.staging-Ab12Cd", "release 1.0.4");
  fs::create_directories(beside / ".app.staging-zz99yy");
  // Names that only look alike, and a link in the staging form to a folder elsewhere.
  for (const char* name : {".app.staging-short", ".other.staging-Ab12Cd", "app.staging-Ab12Cd", ".app.staging-Ab12Cd7"}) {
    // Each name misses the form .app.staging- plus six characters in one way: five characters,
    // another folder's name, no leading dot, or seven characters.
    fs::create_directories(beside / name);
  }
  const fs::path elsewhere = beside / "elsewhere";
  test_support::write_file(elsewhere / "keep", "keep");
  fs::create_directory_symlink(elsewhere, beside / ".app.staging-Lk00Lk");
  // Listed in byte order to match the sorted names: a dot comes before letters and capitals before
  // small letters. The folder "elsewhere" is included because leftovers() reports it too.
  const std::vector<std::string> look_alike = {".app.staging-Ab12Cd7", ".app.staging-Lk00Lk", ".app.staging-short",
                                               ".other.staging-Ab12Cd", "app.staging-Ab12Cd", "elsewhere"};
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  const auto sorted_leftovers = [&] {
    auto names = leftovers();
    std::sort(names.begin(), names.end());
    return names;
  };

  // Not beside a build tree (no marker), and not while an install holds the lock.
  fs::remove(app / ".pavix-release");
  EXPECT_FALSE(updater::remove_staging_leftovers(app).ok());
  // Puts the marker back with its former text. The final comparison with the first snapshot would
  // fail on any other content.
  test_support::write_file(app / ".pavix-release", "release 1.0.3\n");
  {
    // flock belongs to the open file and not to the process, so this descriptor blocks a second
    // open of the lock file even within the test itself. The inner scope closes it before the
    // cleanup that has to succeed.
    shell::UniqueFd lock(::open((beside / ".app.update-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
    const auto busy = updater::remove_staging_leftovers(app);
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error(), "another update is being installed");
  }
  // Both refused calls must have left the staging folder alone, so the removal further down is the
  // work of the third call.
  EXPECT_TRUE(fs::exists(beside / ".app.staging-Ab12Cd/pavix-music"));

  const auto removed = updater::remove_staging_leftovers(app);
  ASSERT_TRUE(removed.ok()) << removed.error();
  auto names = removed.value();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".app.staging-Ab12Cd", ".app.staging-zz99yy"}));
  EXPECT_EQ(sorted_leftovers(), look_alike);
  // The link in staging form was not followed, so the folder it points to keeps its file.
  EXPECT_EQ(test_support::read_file(elsewhere / "keep"), "keep");
  EXPECT_EQ(snapshot(app), before);
  // Nothing left to do the next time.
  const auto again = updater::remove_staging_leftovers(app);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(again.value().empty());
}

// ---------------------------------------------------------------------------
// The commands, through the program's dispatcher on a backend without a
// display; the program's folder is the test build's, which has no marker.

class UpdateCommands : public UpdateHostTest {
 protected:
  // The endpoint and key go into the configuration before the build, which takes the context over,
  // so a test needs a new app for each endpoint. The checks here are EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  std::unique_ptr<shell::App> make_app(const std::string& endpoint) {
    auto context = app::build_app_context(fixture_asset_record());
    EXPECT_TRUE(context.ok());
    context.value().config.plugins["updater"]["endpoints"] = json::array({endpoint});
    context.value().config.plugins["updater"]["pubkey"] = key_->pubkey_base64();
    shell::Builder builder;
    builder.plugin(std::make_unique<shell::UpdaterPlugin>()).invoke_handler(&app::invoke_handler);
    auto built = std::move(builder).build(std::move(context).value(),
                                          std::make_unique<FakeBackend>(log_, scratch_.path()));
    EXPECT_TRUE(built.ok()) << built.error();
    return std::move(built).value();
  }

  // Shared between the test and the responder, so it stays valid whichever of them is gone first,
  // even when the app ends before answering. The mutex guards value, which is empty until an
  // answer arrives.
  struct Answer {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::pair<bool, std::string>> value;
  };

  // Returns at once, usually before there is an answer; pass the result to wait(). The expectation
  // covers only that the dispatcher knew the command, not that the command succeeded.
  std::shared_ptr<Answer> call(shell::App& app, const std::string& command) {
    auto answer = std::make_shared<Answer>();
    shell::Invoke invoke{command, json::object(), "main", "http://localhost:3001/",
                         shell::Responder([answer](bool ok, std::string text) {
                           std::lock_guard lock(answer->mutex);
                           answer->value = {ok, std::move(text)};
                           answer->changed.notify_all();
                         })};
    EXPECT_TRUE(app::invoke_handler(app, invoke));
    return answer;
  }

  static std::pair<bool, std::string> wait(const std::shared_ptr<Answer>& answer) {
    std::unique_lock lock(answer->mutex);
    // The predicate covers an answer that came before the wait began as well as spurious wakeups.
    // After 30 seconds the caller gets a failure with the text "no answer", so tests that expect a
    // failure have to compare the text too.
    if (!answer->changed.wait_for(lock, std::chrono::seconds(30), [&] { return answer->value.has_value(); })) {
      return {false, "no answer"};
    }
    // Returns a copy and leaves the stored answer in place, so wait() can be called again on the
    // same answer.
    return *answer->value;
  }

  std::shared_ptr<FakeBackendLog> log_ = std::make_shared<FakeBackendLog>();
};

TEST_F(UpdateCommands, CheckAnswersTheResultInKeyOrderOrTheFailure) {
  struct Case {
    std::string endpoint;
    bool ok;
    std::string answer;
  };
  // Answers are compared as raw JSON text, which is what fixes the key order. Failures are JSON
  // strings, so their expected text starts with a quote and may stop before the part that varies.
  const std::vector<Case> cases = {
      {host_->url("/v/1.0.3/latest.json"), true, R"({"available":false})"},
      {host_->url("/status/204/latest.json"), true, R"({"available":false})"},
      {host_->url("/v/1.0.4/latest.json?package=good.tar.gz&notes=none"), true,
       R"({"available":true,"body":null,"currentVersion":"1.0.3","version":"1.0.4"})"},
      {host_->url("/v/2.0.0/latest.json?package=good.tar.gz"), true,
       R"({"available":true,"body":"Release 2.0.0","currentVersion":"1.0.3","version":"2.0.0"})"},
      {"http://127.0.0.1:1/latest.json", false, R"("Update check failed: request to http://127.0.0.1:1/latest.json)"},
      {host_->url("/status/500/latest.json"), false, R"("Update check failed: the update endpoint )"},
      {host_->url("/garbage/latest.json"), false, R"("Update check failed: the release manifest is not valid JSON")"},
      {host_->url("/loop/latest.json"), false, R"("Update check failed: request to )"},
      {host_->url("/redirect/2/v/1.0.4/latest.json?package=good.tar.gz&notes=none"), true,
       R"({"available":true,"body":null,"currentVersion":"1.0.3","version":"1.0.4"})"},
      {"http://example.com/latest.json", false,
       R"("Updater unavailable: the address http://example.com/latest.json is not https")"},
  };
  for (const auto& c : cases) {
    auto app = make_app(c.endpoint);
    const auto [ok, text] = wait(call(*app, app::kCheckForUpdates));
    EXPECT_EQ(ok, c.ok) << c.endpoint << ": " << text;
    // Compares only as many characters as the case gives. A shorter answer still fails, because
    // substr() then returns less than was expected.
    EXPECT_EQ(text.substr(0, c.answer.size()), c.answer) << c.endpoint;
  }
}

TEST_F(UpdateCommands, TwoQuickChecksAreEachAnswered) {
  auto app = make_app(host_->url("/v/1.0.4/latest.json?package=good.tar.gz"));
  auto first = call(*app, app::kCheckForUpdates);
  auto second = call(*app, app::kCheckForUpdates);
  EXPECT_EQ(wait(first).second, wait(second).second);
  // Two timeouts would also give equal texts, so the success flag is checked as well.
  EXPECT_TRUE(wait(first).first);
  EXPECT_EQ(json::parse(wait(first).second).at("version"), "1.0.4");
}

TEST_F(UpdateCommands, InstallAnswersOnlyFailures) {
  struct Case {
    std::string endpoint;
    std::string answer;
  };
  // The cases go through the stages in order: nothing newer, failed check, wrong key, missing
  // package, and last a good package stopped by the folder it would replace.
  const std::vector<Case> cases = {
      {host_->url("/v/1.0.3/latest.json"), R"("Already up to date")"},
      {host_->url("/status/500/latest.json"), R"("Update check failed: )"},
      {host_->url("/v/1.0.4/latest.json?package=other-key.tar.gz"), R"("Install failed: the package was signed)"},
      {host_->url("/v/1.0.4/latest.json?package=absent.tar.gz"),
       R"("Install failed: Download request failed with status: 404")"},
      // A good package, but the program runs from its build tree.
      {host_->url("/v/1.0.4/latest.json?package=good.tar.gz"), R"("Install failed: the program's folder )"},
  };
  const fs::path build_tree = fs::path(PAVIX_BINARY_DIR);
  // The time is read before and after the cases, so a replaced executable in the build tree would
  // show. The call throws if pavix-music has not been built there.
  const auto program_before = fs::last_write_time(build_tree / "pavix-music");
  for (const auto& c : cases) {
    auto app = make_app(c.endpoint);
    const auto [ok, text] = wait(call(*app, app::kDownloadAndInstallUpdate));
    EXPECT_FALSE(ok) << c.endpoint << ": " << text;
    EXPECT_EQ(text.substr(0, c.answer.size()), c.answer) << c.endpoint << ": " << text;
    EXPECT_FALSE(app->restart_requested());
  }
  EXPECT_EQ(fs::last_write_time(build_tree / "pavix-music"), program_before);
}

TEST_F(UpdateCommands, AnInstallCutShortByTheAppsEndIsNeverAnswered) {
  auto app = make_app(host_->url("/v/1.0.4/latest.json?package=big.tar.gz&throttle=20000"));
  auto answer = call(*app, app::kDownloadAndInstallUpdate);
  // Bounded wait until the package is on its way, then end the application.
  for (int i = 0; i < 200; ++i) {
    // Looks for the package address in the raw request log. At 50 ms a turn, 200 turns give the
    // download about ten seconds to begin.
    if (host_->requests().find("/packages/big.tar.gz?throttle=20000") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto started = std::chrono::steady_clock::now();
  // Destroys the app while the package is still arriving. The download has to be dropped for this
  // to return within the limit below.
  app.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the app's end waited for the download";
  std::lock_guard lock(answer->mutex);
  // The text after << is evaluated only when the expectation fails, so the empty answer is not
  // dereferenced in the passing case.
  EXPECT_FALSE(answer->value.has_value()) << answer->value->second;
}

}  // namespace
