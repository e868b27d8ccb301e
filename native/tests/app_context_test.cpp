/*
 * Pins the settings compiled into the application's context and table-tests the parsers for
 * versions, addresses, scope globs and updater settings. The fixture's tests each build a context
 * of their own from the fixture asset record and compare it with literals, so a deliberate change
 * of a setting has to be made here as well. The remaining tests call the shell's functions
 * directly and share no state. The two groups meet at the updater: the fixture feeds the
 * configured settings to the same parser whose refusals the last table covers.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <regex>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "content_security_policy.hpp"
#include "shell/ipc/permissions.hpp"
#include "shell/plugins/updater_plugin.hpp"

// Has to stay at global scope: declared inside the unnamed namespace below, it would be a
// different function with internal linkage and no definition.
shell::AssetRecord fixture_asset_record();

namespace {

// Decodes padded base64 and returns an empty string when OpenSSL reports an error. EVP_DecodeBlock
// counts the zero bytes that stand for padding, so one byte is taken off for each trailing '='.
// The 152-character public key, for instance, decodes to 114 bytes, and its single '=' leaves 113.
std::string base64_decode(const std::string& text) {
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  std::size_t size = static_cast<std::size_t>(n);
  // The length checks here and on the next line keep back() and the index valid for empty or
  // one-character text.
  if (!text.empty() && text.back() == '=') --size;
  if (text.size() > 1 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

class AppContextTest : public testing::Test {
 protected:
  void SetUp() override {
    auto built = app::build_app_context(fixture_asset_record());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test reads a context
    // that was not built.
    ASSERT_TRUE(built.ok()) << built.error();
    context_ = std::move(built).value();
  }
  shell::AppContext context_;
};

TEST_F(AppContextTest, IdentityVersionAndPackageInformation) {
  const auto& config = context_.config;
  EXPECT_EQ(config.product_name, "Pavix Music");
  EXPECT_EQ(config.version, "1.0.3");
  EXPECT_EQ(config.identifier, "com.pavix.player");

  const auto& package = context_.package_info;
  EXPECT_EQ(package.name, "Pavix Music");
  // The extra parentheses keep the preprocessor from splitting the braced list into several macro
  // arguments at its commas.
  EXPECT_EQ(package.version, (shell::SemVer{1, 0, 3, "", ""}));
  EXPECT_EQ(package.authors, "Zelmor");
  // The three escapes are the UTF-8 bytes of an em dash. The space after them also ends the last
  // escape; a hex digit such as F directly behind it would be read as part of it.
  EXPECT_EQ(package.description, "Zelmor Music \xE2\x80\x94 Free unlimited music player");
  EXPECT_EQ(package.crate_name, "zelmor-music");
}

TEST_F(AppContextTest, SecurityAndAssetScope) {
  const auto& security = context_.config.security;
  // The policy's text, pinned here once: every other test compares with the
  // configured constant.
  EXPECT_EQ(security.csp,
            "default-src 'self' pavix: asset: data: blob:; "
            "script-src 'self' 'unsafe-inline' 'unsafe-eval' https://www.youtube.com https://www.youtube-nocookie.com "
            "https://s.ytimg.com; "
            "frame-src 'self' https://www.youtube.com https://youtube.com https://www.youtube-nocookie.com "
            "https://www.tiktok.com https://www.facebook.com; "
            "media-src 'self' pavix: asset: blob: data: https: http:; "
            "connect-src 'self' pavix: asset: blob: data: https: http: wss: ws:; "
            "img-src 'self' pavix: asset: blob: data: https: http:; "
            "style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data: https:;");
  EXPECT_EQ(security.csp, app_config::kContentSecurityPolicy);
  EXPECT_FALSE(security.dev_csp.has_value());
  EXPECT_FALSE(security.freeze_prototype);
  EXPECT_FALSE(security.dangerous_disable_asset_csp_modification);
  EXPECT_FALSE(security.isolation_pattern);
  EXPECT_FALSE(context_.config.with_global_api);
  EXPECT_TRUE(security.asset_protocol.enabled);
  const std::vector<std::string> scope = {"$HOME/**",     "$AUDIO/**",   "$DOWNLOAD/**",
                                          "$DOCUMENT/**", "$DESKTOP/**", "$APPDATA/playlists/**"};
  // Vector equality compares the order too, so reordering the configured globs fails here.
  EXPECT_EQ(security.asset_protocol.scope, scope);
  // Fatal, as the next line dereferences the pointer; the same holds for the permissions below.
  ASSERT_NE(context_.assets, nullptr);
  EXPECT_GT(context_.assets->size(), 0U);
  ASSERT_NE(context_.permissions, nullptr);
  EXPECT_FALSE(context_.permissions->resolved.allowed.empty());
}

TEST_F(AppContextTest, BuildSettings) {
  const auto& config = context_.config;
  ASSERT_TRUE(config.dev_url.has_value());
  // The parsed address carries the root path "/" even when it was written without one, as the Url
  // table below shows.
  EXPECT_EQ(config.dev_url->text(), "http://localhost:3001/");
  EXPECT_EQ(config.frontend_dist, std::filesystem::path("../out"));
  const std::vector<std::filesystem::path> icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                    "icons/icon.icns", "icons/icon.ico"};
  EXPECT_EQ(config.bundle.icons, icons);
}

TEST_F(AppContextTest, UpdaterSettingsHoldOneFixedEndpointAndAMinisignKey) {
  const auto& plugins = context_.config.plugins;
  ASSERT_EQ(plugins.size(), 1U);
  const auto& updater = plugins.at("updater");
  std::vector<std::string> keys;
  for (const auto& item : updater.items()) keys.push_back(item.key());
  // Comparing the whole key list makes an added setting fail, not only a missing one.
  EXPECT_EQ(keys, (std::vector<std::string>{"dialog", "endpoints", "pubkey"}));
  EXPECT_EQ(updater.at("dialog"), false);
  ASSERT_EQ(updater.at("endpoints").size(), 1U);
  const std::string endpoint = updater.at("endpoints").at(0);
  EXPECT_TRUE(endpoint.starts_with("https://"));
  EXPECT_TRUE(endpoint.ends_with("/desktop-music/latest.json"));
  EXPECT_EQ(endpoint.find('{'), std::string::npos) << "no template variables";

  const std::string pubkey = updater.at("pubkey");
  EXPECT_EQ(pubkey.size(), 152U);
  // The match results hold iterators into this string, so it must be a named object that outlives
  // them; std::regex_match rejects a temporary here.
  const std::string file = base64_decode(pubkey);
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(file, parts,
                               std::regex("untrusted comment: minisign public key ([0-9A-F]{16})\n"
                                          "(RW[A-Za-z0-9+/]{54})\n")))
      << file;
  // The key line: "Ed", the key id (little-endian) and the 32-byte Ed25519 key.
  const std::string key = base64_decode(parts[2].str());
  // 56 base64 characters without padding give 56 / 4 * 3 = 42 bytes: 2 for the algorithm, 8 for
  // the id and 32 for the key. The check is fatal because the loop below indexes up to byte 9.
  ASSERT_EQ(key.size(), 42U);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  std::string id_hex;
  // Walks the id from its last byte to its first, since the comment line prints the most
  // significant byte first: stored bytes 01 02 ... 08 become "0807060504030201".
  for (int i = 9; i >= 2; --i) {
    char byte[3];
    // Without the cast a byte such as 0xF0 could be sign-extended to FFFFFFF0 and cut to "FF" by
    // the three-byte buffer, which holds two digits and the terminator.
    std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>(key[static_cast<std::size_t>(i)]));
    id_hex += byte;
  }
  EXPECT_EQ(id_hex, parts[1].str());

  // The updater plugin accepts exactly these settings.
  auto settings = shell::parse_updater_settings(updater);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_FALSE(settings.value().dialog);
  // The endpoint must already be in normalised form, because parsing has to give back the
  // configured text unchanged.
  EXPECT_EQ(settings.value().endpoints.at(0).text(), endpoint);
}

TEST_F(AppContextTest, DefaultWindowIconIsAnOrangeTileWithAWhiteGlyph) {
  const auto& icon = context_.default_window_icon;
  ASSERT_EQ(icon.width, 16U);
  ASSERT_EQ(icon.height, 16U);
  // 16 x 16 pixels at four bytes each; the loop relies on this size when it reads four bytes at a
  // time.
  ASSERT_EQ(icon.rgba.size(), 1024U);
  int orange = 0;
  int white = 0;
  for (std::size_t at = 0; at < icon.rgba.size(); at += 4) {
    const auto r = icon.rgba[at], g = icon.rgba[at + 1], b = icon.rgba[at + 2], a = icon.rgba[at + 3];
    // Fully transparent pixels are skipped, so their hidden colour cannot count. The two tests
    // below exclude each other: white has green at 0xFF, above orange's limit of 0xA0.
    if (a == 0) continue;
    if (r == 0xFF && g == 0xFF && b == 0xFF) ++white;
    if (r > 0xE0 && g > 0x50 && g < 0xA0 && b < 0x40) ++orange;
  }
  // More than half of the 256 pixels must be orange.
  EXPECT_GT(orange, 128);
  EXPECT_GT(white, 16);
  // Lent, not copied: two contexts share the same pixels.
  auto again = app::build_app_context(shell::AssetRecord{});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().default_window_icon.rgba.data(), icon.rgba.data());
}

TEST_F(AppContextTest, ContextThreadEntryBuildsTheSameContext) {
  auto entry = app::context_thread_entry(fixture_asset_record());
  ASSERT_TRUE(entry.ok());
  // Comparing the serialised text covers every plugin setting at once.
  EXPECT_EQ(entry.value().config.plugins.dump(), context_.config.plugins.dump());
  EXPECT_EQ(entry.value().package_info.version, context_.package_info.version);
}

TEST(SemVer, Parse) {
  struct Case {
    const char* text;
    bool ok;
    shell::SemVer expected;
  };
  // Refused are a wrong number of parts, a leading zero, a non-digit, an empty suffix after '-' or
  // '+', and a number too large for 64 bits. Accepted texts must also survive the round trip
  // through to_string unchanged.
  const Case cases[] = {
      {"1.0.3", true, {1, 0, 3, "", ""}},
      {"0.1.0", true, {0, 1, 0, "", ""}},
      {"10.20.30-rc.1+build.5", true, {10, 20, 30, "rc.1", "build.5"}},
      {"1.0", false, {}},
      {"1.0.3.4", false, {}},
      {"01.0.3", false, {}},
      {"1.0.x", false, {}},
      {"1.0.3-", false, {}},
      {"1.0.3+", false, {}},
      {"", false, {}},
      {"99999999999999999999.0.0", false, {}},
  };
  for (const Case& c : cases) {
    auto parsed = shell::parse_semver(c.text);
    ASSERT_EQ(parsed.ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(parsed.value(), c.expected) << c.text;
      EXPECT_EQ(shell::to_string(parsed.value()), c.text);
    }
  }
}

TEST(Url, Parse) {
  struct Case {
    const char* text;
    const char* normalised;  // nullptr: refused
  };
  // Scheme and host are lower-cased and an empty path becomes "/". Refused are a port above 65535,
  // a missing scheme or host, user information and a space.
  const Case cases[] = {
      {"http://localhost:3001", "http://localhost:3001/"},
      {"http://localhost:3001/", "http://localhost:3001/"},
      {"HTTPS://Example.COM/desktop-music/latest.json", "https://example.com/desktop-music/latest.json"},
      {"http://localhost:99999/", nullptr},
      {"localhost:3001", nullptr},
      {"http://:3001/", nullptr},
      {"http://user@host/", nullptr},
      {"http://host/a b", nullptr},
      {"://host/", nullptr},
  };
  for (const Case& c : cases) {
    auto parsed = shell::parse_url(c.text);
    ASSERT_EQ(parsed.ok(), c.normalised != nullptr) << c.text;
    if (parsed.ok()) {
      EXPECT_EQ(parsed.value().text(), c.normalised);
    }
  }
}

TEST(AssetScope, FolderVariablesResolveAndUnknownOnesAdmitNothing) {
  shell::ScopeFolders folders;
  folders.home = "/home/u";
  folders.audio = "/home/u/Music";
  folders.document = "relative/Documents";  // not absolute: dropped
  folders.desktop = "/home/u/Desktop";
  folders.app_data = "/data/com.pavix.player";
  const std::vector<std::string> globs = {"$HOME/**",     "$AUDIO/**", "$DOWNLOAD/**", "$DOCUMENT/**",
                                          "$DESKTOP/**",  "$HOMEX/**", "/etc/**",      "$HOME/*.mp3",
                                          "$DESKTOP/**/x"};
  const std::vector<std::filesystem::path> expected = {"/home/u", "/home/u/Music", "/home/u/Desktop"};
  EXPECT_EQ(shell::resolve_scope_folders(globs, folders), expected);
}

// A sub-folder of a variable's folder: plain names only, so that a glob can
// never name a folder above or beside it.
TEST(AssetScope, SubFoldersOfAVariableArePlainNamesOnly) {
  shell::ScopeFolders folders;
  folders.home = "/home/u";
  folders.app_data = "/data/com.pavix.player";
  const std::vector<std::string> globs = {"$APPDATA/playlists/**", "$HOME/Music/Live/**", "$APPDATA/../**",
                                          "$APPDATA/./x/**",       "$APPDATA//x/**",      "$APPDATA/p*/**",
                                          "$APPDATA/x/",           "$APPDATAX/**",        "$APPDATA/**"};
  const std::vector<std::filesystem::path> expected = {"/data/com.pavix.player/playlists", "/home/u/Music/Live",
                                                       "/data/com.pavix.player"};
  EXPECT_EQ(shell::resolve_scope_folders(globs, folders), expected);
  // With the variable's folder unset, its sub-folder must vanish too, rather than resolve to a
  // path without its base.
  folders.app_data.reset();
  EXPECT_EQ(shell::resolve_scope_folders(std::vector<std::string>{"$APPDATA/playlists/**"}, folders),
            std::vector<std::filesystem::path>{});
}

TEST(UpdaterSettings, RefusesIncompleteSettings) {
  using Json = nlohmann::ordered_json;
  // In order: not an object, no endpoints key, an empty endpoint list, a dialog value that is not
  // a boolean, an ftp endpoint, and an empty key.
  const Json cases[] = {
      Json::array(),
      Json{{"dialog", false}, {"pubkey", "k"}},
      Json{{"dialog", false}, {"endpoints", Json::array()}, {"pubkey", "k"}},
      Json{{"dialog", "no"}, {"endpoints", {"https://h/x.json"}}, {"pubkey", "k"}},
      Json{{"dialog", false}, {"endpoints", {"ftp://h/x.json"}}, {"pubkey", "k"}},
      Json{{"dialog", false}, {"endpoints", {"https://h/x.json"}}, {"pubkey", ""}},
  };
  for (const Json& c : cases) EXPECT_FALSE(shell::parse_updater_settings(c).ok()) << c.dump();
}

}  // namespace
