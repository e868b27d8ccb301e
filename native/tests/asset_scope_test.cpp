/*
 * Builds a small directory tree with regular files, symlinks, a named pipe and a look-alike
 * sibling folder, then checks which request targets open a file from it. SetUp creates the tree
 * before deriving the scope, because folders that don't exist are dropped from the scope. Request
 * targets go through shell::open_asset, which must refuse whatever resolves outside the scope or
 * isn't a regular file. Decoding is also tested by itself, without touching the file system.
 */
#include "raw_http.hpp"
#include "shell/server/asset_scope.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {
namespace fs = std::filesystem;

using test_http::encode_component;

std::string asset_url(const fs::path& path) { return "http://asset.localhost/" + encode_component(path.native()); }

class AssetScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // The random suffix keeps runs that share a temp directory out of each other's tree.
    root_ = fs::temp_directory_path() / ("pavix-asset-" + std::to_string(random()));
    fs::create_directories(root_ / "home/user/Music");
    // Shares the string prefix "home/user" with the granted folder, so a comparison that ignores
    // the path separator would let it in.
    fs::create_directories(root_ / "home/userX");
    fs::create_directories(root_ / "outside");
    write(root_ / "home/user/a.mp3", "inside");
    write(root_ / "home/user/Music/x y é.flac", "nested");
    write(root_ / "home/userX/b.mp3", "sibling");
    write(root_ / "outside/secret.txt", "secret");
    // The link's own name lies inside the scope and its target outside, so a check on the name
    // alone would accept it.
    fs::create_symlink(root_ / "outside/secret.txt", root_ / "home/user/evil.mp3");
    fs::create_symlink(root_ / "outside", root_ / "home/user/outlink");
    fs::create_symlink(root_ / "home/user/a.mp3", root_ / "home/user/good.mp3");
    fs::create_symlink(root_ / "home/user", root_ / "userlink");
    ::mkfifo((root_ / "home/user/pipe.mp3").c_str(), 0600);
    // The scope is given through a link: it is canonicalised like the paths.
    scope_ = shell::AssetScope::from_folders({root_ / "userlink", root_ / "missing", "relative/folder"});
    // Needs the folder to exist, since canonical throws otherwise. The temp directory may itself
    // be reached through a link, and the tests compare against resolved paths.
    home_ = fs::canonical(root_ / "home/user");
  }
  // remove_all deletes symlinks themselves and does not follow them.
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }

  fs::path root_;
  fs::path home_;
  shell::AssetScope scope_;
};

TEST_F(AssetScopeTest, ScopeKeepsOnlyExistingAbsoluteFoldersCanonicalised) {
  // Of the three folders given, the missing and the relative one are dropped. ASSERT, because the
  // next line reads element 0.
  ASSERT_EQ(scope_.folders().size(), 1U);
  EXPECT_EQ(scope_.folders()[0], home_);
  EXPECT_TRUE(scope_.contains(home_ / "a.mp3"));
  // No such file exists: contains compares paths only, and existence is left to open_asset.
  EXPECT_TRUE(scope_.contains(home_ / "deep/er/file"));
  EXPECT_FALSE(scope_.contains(home_));  // the folder itself is not a file below it
  EXPECT_FALSE(scope_.contains(fs::path(home_.native() + "X") / "b.mp3"));
  EXPECT_FALSE(scope_.contains(home_.parent_path()));
  EXPECT_FALSE(scope_.contains("relative/a.mp3"));
}

TEST_F(AssetScopeTest, OpensOnlyRegularFilesInsideTheScope) {
  struct Case {
    std::string name;
    // A std::string and not a C string, since one target holds a raw NUL.
    std::string target;
    bool allowed;
  };
  const std::string home = home_.native();
  // The target's first slash is a separator and the decoded rest must be an absolute path:
  // "/%2Fhome%2Fu" gives "/home/u", while "/a.mp3" gives the relative "a.mp3" and is refused.
  const Case cases[] = {
      {"file inside", asset_url(home_ / "a.mp3"), true},
      {"nested, space and accent", asset_url(home_ / "Music/x y é.flac"), true},
      {"origin-form target", "/" + encode_component(home + "/a.mp3"), true},
      {"port and query", "http://asset.localhost:3001/" + encode_component(home + "/a.mp3") + "?t=1#x", true},
      {"unencoded slashes", "/" + home + "/a.mp3", true},
      {"link to a file inside", asset_url(home_ / "good.mp3"), true},
      {"dot-dot staying inside", asset_url(home_ / "Music/../a.mp3"), true},
      {"through the scope's own link", asset_url(root_ / "userlink/a.mp3"), true},
      {"sibling folder sharing the prefix", asset_url(fs::path(home + "X") / "b.mp3"), false},
      {"dot-dot leaving", asset_url(home_ / "../userX/b.mp3"), false},
      {"encoded dot-dot leaving", "/" + encode_component(home) + "%2f%2E%2e%2fuserX%2Fb.mp3", false},
      {"link to a file outside", asset_url(home_ / "evil.mp3"), false},
      {"link to a folder outside", asset_url(home_ / "outlink/secret.txt"), false},
      {"missing file", asset_url(home_ / "nope.mp3"), false},
      {"the folder itself", asset_url(home_), false},
      {"a folder inside", asset_url(home_ / "Music"), false},
      {"a named pipe inside", asset_url(home_ / "pipe.mp3"), false},
      {"encoded NUL", "/" + encode_component(home + "/a.mp3") + "%00.txt", false},
      {"raw NUL", std::string("/") + encode_component(home + "/a.mp3") + std::string(1, '\0'), false},
      {"not UTF-8", "/" + encode_component(home + "/a") + "%FF.mp3", false},
      {"overlong slash", "/" + encode_component(home) + "%C0%AFa.mp3", false},
      {"truncated escape", "/" + encode_component(home + "/a.mp3") + "%4", false},
      {"bad escape", "/%zz" + encode_component(home + "/a.mp3"), false},
      {"relative path", "/a.mp3", false},
      {"empty", "", false},
      {"other host", "http://evil.localhost/" + encode_component(home + "/a.mp3"), false},
      {"host with a suffix", "http://asset.localhost.evil/" + encode_component(home + "/a.mp3"), false},
      {"https", "https://asset.localhost/" + encode_component(home + "/a.mp3"), false},
  };
  for (const auto& c : cases) {
    auto opened = shell::open_asset(scope_, c.target);
    EXPECT_EQ(opened.ok(), c.allowed) << c.name << ": " << (opened.ok() ? "" : opened.error());
    if (opened.ok()) {
      // Checked on the resolved path, because the request through userlink doesn't spell the
      // scope's canonical folder.
      EXPECT_TRUE(scope_.contains(opened.value().path.canonical)) << c.name;
      EXPECT_TRUE(opened.value().fd.valid());
      EXPECT_EQ(opened.value().size, fs::file_size(opened.value().path.canonical));
    }
  }
}

TEST_F(AssetScopeTest, DecodesOneUriComponent) {
  // The query is cut off before decoding, so its %FF does no harm, though the same escape in the
  // path is refused below. %2B becomes a plus sign.
  const auto decoded = shell::decode_asset_target("/%2Fhome%2Fu%20v%2F%C3%A9(1)%2B.mp3?x=%FF");
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  EXPECT_EQ(decoded.value(), "/home/u v/\xC3\xA9(1)+.mp3");
  // In order: NUL, a byte that isn't UTF-8, an encoded surrogate, a cut escape, a non-hex digit, a
  // relative path, a URL without a path, and a target with neither scheme nor leading slash.
  for (std::string_view bad : {"/%2Fa%00b", "/%2Fa%FF", "/%2Fa%ED%A0%80", "/%2Fa%2", "/%2Fa%g0", "/a%2Fb",
                               "http://asset.localhost", "asset.localhost/%2Fa"}) {
    EXPECT_FALSE(shell::decode_asset_target(bad).ok()) << bad;
  }

  auto opened = shell::open_asset(scope_, asset_url(home_ / "good.mp3"));
  ASSERT_TRUE(opened.ok());
  // The requested path keeps the link's name; only the canonical one follows it to a.mp3.
  EXPECT_EQ(opened.value().path.requested, home_ / "good.mp3");
  EXPECT_EQ(opened.value().path.canonical, home_ / "a.mp3");
  char buffer[16] = {};
  // The buffer is larger than the six bytes of "inside", so extra content would change the count.
  EXPECT_EQ(::read(opened.value().fd.get(), buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "inside");
}

}  // namespace
