// The embedded asset table at run time, request targets, and page policies.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "content_security_policy.hpp"
#include "shell/server/assets.hpp"
#include "policy_support.hpp"
#include "shell/server/content_policy.hpp"
#include "shell/server/local_server.hpp"
#include "shell/server/request_target.hpp"

// Declared outside the unnamed namespace below. Inside it, the same declaration would name a
// different function with internal linkage, and the calls would not link.
shell::AssetRecord fixture_asset_record();

namespace {

TEST(Assets, LooksUpExactKeysAndDecompressesEachTime) {
  const shell::Assets assets(fixture_asset_record());
  EXPECT_EQ(assets.size(), fixture_asset_record().entries.size());
  EXPECT_TRUE(assets.contains("/index.html"));
  EXPECT_TRUE(assets.contains("/icon Pavix-Music.png"));
  // Each differs from a real key in one way: no extension, no leading slash, other case, a space
  // still percent-encoded, or nothing at all. Decoding a request path is the caller's work, not
  // the table's.
  for (std::string_view missing : {"/index", "index.html", "/INDEX.HTML", "/icon%20Pavix-Music.png", ""}) {
    EXPECT_FALSE(assets.contains(missing)) << missing;
    EXPECT_FALSE(assets.get(missing).has_value()) << missing;
  }
  const auto first = assets.get("/index.txt");
  // Must stop here on failure: two empty optionals compare equal, so the next check would pass
  // with nothing read.
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(assets.get("/index.txt"), first);
}

TEST(Assets, PageHashesAreTheGlobalOnesThenThePagesOwn) {
  const shell::AssetRecord record = fixture_asset_record();
  const shell::Assets assets(record);
  const std::vector<std::string_view> global(record.global_script_hashes.begin(),
                                             record.global_script_hashes.end());
  const std::vector<std::string_view> index = assets.hashes_for_page("/index.html");
  // The three extra hashes belong to the inline scripts of index.html. The size must hold before
  // std::equal runs, because that form reads global.size() elements from index without checking
  // its end.
  ASSERT_EQ(index.size(), global.size() + 3);
  EXPECT_TRUE(std::equal(global.begin(), global.end(), index.begin()));
  // A key that isn't a page still gets the global hashes, not an empty list.
  EXPECT_EQ(assets.hashes_for_page("/index.txt"), global);
  EXPECT_EQ(assets.hashes_for_page("/404.html").size(), global.size() + 1);
}

TEST(Assets, DamagedEntriesGiveNothingAndTheServerAnError) {
  static constexpr unsigned char kJunk[] = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11};
  static constexpr std::array<shell::AssetEntry, 1> kEntries = {{{"/index.html", kJunk, 6}}};
  const shell::Assets junk(shell::AssetRecord{kEntries, {}, {}});
  EXPECT_FALSE(junk.get("/index.html").has_value());
  // An entry that is present but can't be decompressed must give an error status, not an empty
  // page with status 200.
  EXPECT_EQ(shell::answer_asset_request(junk, "", "/").status, 500);

  // A valid stream cut short, and one with bytes after its end.
  const shell::AssetRecord record = fixture_asset_record();
  const shell::AssetEntry& whole = record.entries.front();
  // Keeps the first half of the compressed bytes but the declared size of the whole, so a decoder
  // that hands back partial output is caught.
  const std::array<shell::AssetEntry, 1> cut = {
      {{whole.key, whole.brotli.first(whole.brotli.size() / 2), whole.size}}};
  EXPECT_FALSE(shell::Assets(shell::AssetRecord{cut, {}, {}}).get(whole.key).has_value());

  // With no entries at all there is no index.html to fall back on, so this is a 500 as well.
  const shell::Assets empty(shell::AssetRecord{});
  EXPECT_EQ(shell::answer_asset_request(empty, "", "/").status, 500);
}

// Targets no HTTP request line carries still get an answer: a target that is
// not a URI is looked up whole.
TEST(AnswerAssetRequest, UsesATargetThatIsNotAUriWhole) {
  const shell::Assets assets(fixture_asset_record());
  const std::string index = assets.get("/index.html").value();
  // A whole target that matches no key is answered with index.html and status 200. The fourth
  // target is the ten characters of "/index.txt" plus a NUL, eleven bytes, and therefore not the
  // key "/index.txt"; cutting it at the NUL would serve the wrong file.
  const struct {
    std::string target;
    std::string_view key;
    std::string_view content_type;
  } cases[] = {
      {"/icon Pavix-Music.png", "/icon Pavix-Music.png", "image/png"},
      {"/privacy/?x=1 y", "/index.html", "text/html"},
      {"/index.txt?x=\xff", "/index.html", "text/html"},  // the query is part of the name
      {std::string("/index.txt\0", 11), "/index.html", "text/html"},
      {"/\xff\xfe/", "/index.html", "text/html"},
      {std::string(100 * 1024, '/'), "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    const shell::HttpResponse answer = shell::answer_asset_request(assets, "", c.target);
    // The message shows 40 bytes at most, since one target is 100 KiB of slashes.
    EXPECT_EQ(answer.status, 200) << c.target.substr(0, 40);
    EXPECT_EQ(answer.body, assets.get(c.key).value()) << c.target.substr(0, 40);
    EXPECT_EQ(answer.content_type, c.content_type) << c.target.substr(0, 40);
    EXPECT_FALSE(answer.content_security_policy.has_value());
  }
}

// When parses is false the parser returns nothing, and authority and path are not compared.
struct TargetCase {
  std::string_view target;
  bool parses;
  std::string_view authority;
  std::string_view path;
};

TEST(RequestTarget, TakesThePathOfOriginAndAbsoluteForms) {
  // The path ends at the first "?" or "#" and keeps its percent escapes, so decoding is a separate
  // step. An absolute URL without a path gives an empty path, not "/". Raw spaces, control bytes
  // and non-ASCII bytes make the whole target fail. The NUL case needs its explicit length of 4,
  // or the view would end after "/a".
  const TargetCase cases[] = {
      {"/", true, "", "/"},
      {"/privacy/?x=1#top", true, "", "/privacy/"},
      {"/a%20b/c", true, "", "/a%20b/c"},
      {"http://localhost:3001/x?y=1", true, "localhost:3001", "/x"},
      {"http://asset.localhost/%2Fhome%2Fme", true, "asset.localhost", "/%2Fhome%2Fme"},
      {"http://localhost:3001", true, "localhost:3001", ""},
      {"HTTP://h#frag", true, "h", ""},
      {"", true, "", ""},
      {"*", true, "", "*"},
      {"/a b", false, "", ""},
      {std::string_view("/a\0b", 4), false, "", ""},
      {"/\xC3\xA9", false, "", ""},
      {"/tab\there", false, "", ""},
  };
  for (const TargetCase& c : cases) {
    const auto parsed = shell::parse_request_target(c.target);
    ASSERT_EQ(parsed.has_value(), c.parses) << c.target;
    if (parsed) {
      EXPECT_EQ(parsed->authority, c.authority) << c.target;
      EXPECT_EQ(parsed->path, c.path) << c.target;
    }
  }
}

TEST(PercentDecode, DecodesAndReplacesWhatIsNotUtf8) {
  // Malformed escapes stay as text, and bytes that aren't UTF-8 become U+FFFD (EF BF BD). In
  // "%C3%28", C3 opens a two-byte sequence but 28 doesn't continue it, so C3 is replaced and "("
  // survives. E1 BA is a proper start of a longer sequence and counts once, while A0 may not
  // follow ED, so each of those three bytes is replaced separately. The literal before "c" is
  // split because "c" is a hex digit and would otherwise join the \xA1 escape.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/icon%20Pavix-Music.png", "/icon Pavix-Music.png"},
      {"/nh%E1%BA%A1c", "/nh\xE1\xBA\xA1" "c"},
      {"%2e%2E/%2F", "../"
                     "/"},
      {"100%", "100%"},
      {"%zz%4", "%zz%4"},
      {"%C3%28", "\xEF\xBF\xBD("},
      {"%FF%FE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"%E1%BA", "\xEF\xBF\xBD"},          // a cut sequence is one replacement
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},               // an overlong "/"
      {"a%00b", std::string_view("a\0b", 3)},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(shell::percent_decode_lossy(input), expected) << input;
  }
}

TEST(ContentPolicy, SplitsAndWritesBackTheConfiguredPolicy) {
  const auto directives = shell::parse_policy(app_config::kContentSecurityPolicy);
  // Stops before the indexed reads below if the number of directives changes.
  ASSERT_EQ(directives.size(), 8u);
  EXPECT_EQ(directives[1].name, "script-src");
  EXPECT_EQ(directives[1].sources.size(), 6u);
  // Holds only while the configured string is already in the written form: single spaces, and a
  // semicolon after each directive, the last one included.
  EXPECT_EQ(shell::serialize_policy(directives), app_config::kContentSecurityPolicy);
  // Runs of spaces and tabs shrink to one space, and the empty directive between the two
  // semicolons disappears.
  EXPECT_EQ(shell::serialize_policy(shell::parse_policy(" a  x\ty ;;b;")), "a x y; b;");
}

using test_support::sources_of;

TEST(ContentPolicy, GivesEachPlaceholderItsOwnNonceAndAppendsInOrder) {
  const std::string style(shell::kStyleNoncePlaceholder);
  const std::string script(shell::kScriptNoncePlaceholder);
  std::string body = "<style nonce=\"" + style + "\"></style><script nonce=\"" + script +
                     "\"></script><style nonce=\"" + style + "\"></style>";
  const std::array<std::string_view, 2> hashes = {"'sha256-A'", "'sha256-B'"};
  // page_policy also changes body, putting the nonces where the placeholders stood, so the checks
  // on body must come after this call.
  const std::string policy =
      shell::page_policy("default-src 'self'; script-src 'self'; style-src 'self'", body, hashes);

  EXPECT_EQ(body.find("__PAVIX"), std::string::npos);
  const auto script_src = sources_of(policy, "script-src");
  // The configured 'self', then one nonce, then the two hashes in the order given.
  ASSERT_EQ(script_src.size(), 4u);
  EXPECT_TRUE(script_src[1].starts_with("'nonce-"));
  EXPECT_EQ(script_src[2], "'sha256-A'");
  EXPECT_EQ(script_src[3], "'sha256-B'");
  const auto style_src = sources_of(policy, "style-src");
  ASSERT_EQ(style_src.size(), 3u);
  EXPECT_NE(style_src[1], style_src[2]);
  std::set<std::string> in_body;
  for (const auto& source : {script_src[1], style_src[1], style_src[2]}) {
    // Strips the seven characters before the number and the closing quote: 'nonce-42' has ten
    // characters, so substr(7, 2) leaves 42.
    const std::string number = source.substr(7, source.size() - 8);
    EXPECT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_NE(body.find("nonce=\"" + number + "\""), std::string::npos);
    in_body.insert(number);
  }
  // A set drops duplicates, so three entries prove that the script nonce differs from both style
  // nonces too.
  EXPECT_EQ(in_body.size(), 3u);
  // Takes the style sources as they were before the nonces were added.
  EXPECT_EQ(sources_of(policy, "style-src-attr"), std::vector<std::string>{"'self'"});
}

TEST(ContentPolicy, StyleAttributesKeepTheConfiguredStyleSources) {
  const std::string element = "<style nonce=\"" + std::string(shell::kStyleNoncePlaceholder) + "\">";
  // The markup is kept in element because page_policy replaces the placeholder in body, and a
  // second call on the same text would find none.
  std::string body = element;
  const std::string policy = shell::page_policy(app_config::kContentSecurityPolicy, body, {});
  // Browsers ignore 'unsafe-inline' in a source list that contains a nonce, and a style attribute
  // can't carry one. Without this separate directive, adding nonces to style-src would turn off
  // the inline style attributes that the configuration permits.
  EXPECT_EQ(sources_of(policy, "style-src-attr"),
            (std::vector<std::string>{"'self'", "'unsafe-inline'"}));

  // Set by the configuration: left as it is.
  body = element;
  const std::string configured = shell::page_policy(
      "style-src 'self' 'unsafe-inline'; style-src-attr 'none'", body, {});
  EXPECT_EQ(sources_of(configured, "style-src-attr"), std::vector<std::string>{"'none'"});

  // Without style nonces nothing is added.
  body = "<style></style>";
  EXPECT_EQ(shell::page_policy(app_config::kContentSecurityPolicy, body, {}),
            app_config::kContentSecurityPolicy);
}

TEST(ContentPolicy, AMissingDirectiveStartsFromDefaultSrc) {
  std::string body = "<style nonce=\"" + std::string(shell::kStyleNoncePlaceholder) + "\">";
  const std::string policy = shell::page_policy("default-src 'self' data:", body, {});
  const auto style_src = sources_of(policy, "style-src");
  // The new style-src is a copy of default-src plus the nonce. With the nonce alone it would
  // override default-src and shut out 'self' and data: styles.
  ASSERT_EQ(style_src.size(), 3u);
  EXPECT_EQ(style_src[0], "'self'");
  EXPECT_EQ(style_src[1], "data:");
  // No script nonce or hash had to be added, so no script-src is created and default-src goes on
  // governing scripts.
  EXPECT_TRUE(sources_of(policy, "script-src").empty());
}

}  // namespace
