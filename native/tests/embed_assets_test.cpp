// The build-time generator: page rewriting, script hashes, and the table it
// produced for the fixture export.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files.hpp"
#include "asset_source.hpp"
#include "page_rewrite.hpp"
#include "shell/server/assets.hpp"

shell::AssetRecord fixture_asset_record();

namespace {

namespace fs = std::filesystem;

using test_support::kFixtureWebOut;
// The same constant that page_policy replaces at run time; if the generator wrote any other text,
// the pages would keep it as their nonce.
constexpr std::string_view kPlaceholder = shell::kStyleNoncePlaceholder;

// SHA-256 and Base64 through libsodium, apart from the generator's OpenSSL.
std::string independent_hash(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The macro's length includes the terminating NUL: 32 digest bytes give 44 characters plus one.
  // That NUL is what ends the std::string built from the buffer.
  char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(encoded) + "'";
}

using test_support::read_file;

std::string with_placeholder(std::string text) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, kPlaceholder);
    // Continues after the inserted text, so an "@" within it could not be expanded again and keep
    // the loop running.
    at += kPlaceholder.size();
  }
  return text;
}

TEST(ScriptHash, IsSha256InBase64WithPadding) {
  for (std::string_view bytes : {std::string_view(""), std::string_view("a"),
                                 std::string_view("self.__next_f.push([1,\"x\"])")}) {
    const std::string hash = asset_tool::script_hash(bytes);
    EXPECT_EQ(hash, independent_hash(bytes));
    // Eight characters for 'sha256- with its opening quote, 44 of padded Base64 and the closing
    // quote make 53.
    EXPECT_EQ(hash.size(), 53u);
  }
}

struct StyleCase {
  const char* input;
  const char* expected;  // "@" stands for the placeholder
};

// A style tag counts only where an HTML parser would open an element. Inside comments, attribute
// values, textarea, title, script, style and noscript it is plain text and stays untouched. "</ "
// starts a bogus comment that runs to the next ">", so it swallows the style tag after it, while
// "<!-->" is a complete comment and hides nothing.
TEST(RewritePage, PutsThePlaceholderIntoEveryStyleElementOnly) {
  // A new attribute goes directly after the tag name. An existing nonce keeps its place, case and
  // quoting, and only its value changes. With two of them the first is changed, because parsers
  // drop later duplicates.
  const StyleCase cases[] = {
      {"<style>a{}</style>", "<style nonce=\"@\">a{}</style>"},
      {"<STYLE type=\"text/css\">a{}</STYLE>", "<STYLE nonce=\"@\" type=\"text/css\">a{}</STYLE>"},
      {"<style\n  media='screen'>a{}</style>", "<style nonce=\"@\"\n  media='screen'>a{}</style>"},
      {"<style nonce=\"old\">a{}</style>", "<style nonce=\"@\">a{}</style>"},
      {"<style NONCE='old' nonce=\"second\">", "<style NONCE='@' nonce=\"second\">"},
      {"<style nonce=old media=x>", "<style nonce=@ media=x>"},
      {"<style nonce>", "<style nonce=\"@\">"},
      {"<style/>", "<style nonce=\"@\"/>"},
      {"<style>a::after{content:\"<style>\"}</style><style>", "<style nonce=\"@\">a::after{content:\"<style>\"}</style><style nonce=\"@\">"},
      {"<styles><stylex>", "<styles><stylex>"},
      {"<!-- <style> --><style>", "<!-- <style> --><style nonce=\"@\">"},
      {"<!--><style>", "<!--><style nonce=\"@\">"},
      {"<p title=\"<style>\" data-x='<style>'>", "<p title=\"<style>\" data-x='<style>'>"},
      {"<textarea><style></textarea><title><style></title>", "<textarea><style></textarea><title><style></title>"},
      {"<noscript><style>a{}</style></noscript>", "<noscript><style>a{}</style></noscript>"},
      {"<script>'<style>'</script><style>", "<script>'<style>'</script><style nonce=\"@\">"},
      {"</style><style", "</style><style"},  // unfinished tag at the end
      {"a < b <style>", "a < b <style nonce=\"@\">"},
      {"</ <style>x</><style>", "</ <style>x</><style nonce=\"@\">"},
  };
  for (const StyleCase& c : cases) {
    EXPECT_EQ(asset_tool::rewrite_page(c.input, kPlaceholder).html, with_placeholder(c.expected))
        << c.input;
  }
}

struct ScriptCase {
  const char* input;
  std::vector<std::string> texts;  // the inline script texts that must be hashed, in order
};

TEST(RewritePage, HashesNonEmptyInlineScriptsInDocumentOrder) {
  // A hash matches only if it covers the text the browser sees, so CRLF and a lone CR count as LF.
  // "</scripts>" doesn't close the element but "</SCRIPT >" does. After "<!--<script>" the first
  // end tag closes only the inner script, so the text runs on to the second one; without that
  // inner tag, the first end tag closes the element. A script with src is skipped even when it has
  // text, and a single space is enough to count as non-empty.
  const ScriptCase cases[] = {
      {"<script>a()</script><script></script><script src=x.js>b()</script><script>c()</script>",
       {"a()", "c()"}},
      {"<SCRIPT type=module>a()</SCRIPT ><script SRC='x.js'></script>", {"a()"}},
      {"<script>a(\"</scripts>\")</script>", {"a(\"</scripts>\")"}},
      {"<script><!--<script>x()</script>y()--></script>", {"<!--<script>x()</script>y()-->"}},
      {"<script><!-- a() --></script><script>b()</script>", {"<!-- a() -->", "b()"}},
      {"<script><!--></script><script>b()</script>", {"<!-->", "b()"}},
      {"<script>a()\r\nb()\rc()</script>", {"a()\nb()\nc()"}},
      {"<!-- <script>no()</script> --><div data-x=\"<script>no()</script>\"></div>", {}},
      {"<title><script>no()</script></title><script> </script>", {" "}},
      {"<noscript><script>no()</script></noscript>", {}},
  };
  for (const ScriptCase& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& text : c.texts) expected.push_back(independent_hash(text));
    EXPECT_EQ(asset_tool::rewrite_page(c.input, kPlaceholder).inline_hashes, expected) << c.input;
  }
  // A NUL inside a script reaches the page's script as U+FFFD.
  const std::string with_nul("<script>a(\"\0\")</script>", 23);
  // The length 23 is 8 for the opening tag, 6 for the text with its NUL and 9 for the end tag.
  // Without it the string would stop at the NUL.
  EXPECT_EQ(asset_tool::rewrite_page(with_nul, kPlaceholder).inline_hashes,
            std::vector<std::string>{independent_hash("a(\"\xEF\xBF\xBD\")")});
}

std::string decompressed(const shell::Assets& assets, std::string_view key) {
  return assets.get(key).value_or("<missing>");
}

TEST(FixtureTable, HoldsEveryFileUnderItsKeyAndEveryScriptHash) {
  std::vector<std::string> keys;
  std::vector<std::string> script_hashes;
  for (const auto& entry : fs::recursive_directory_iterator(kFixtureWebOut)) {
    if (entry.is_regular_file()) {
      keys.push_back("/" + entry.path().lexically_relative(kFixtureWebOut).generic_string());
    }
  }
  // Directory iteration has no fixed order. The record's keys are compared below without sorting,
  // so the table itself must be in this byte order.
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) {
    // Walking the sorted keys also fixes the order of the script hashes. substr(1) removes the
    // leading slash, because joining a path with an absolute one discards the left side.
    if (key.ends_with(".js")) script_hashes.push_back(independent_hash(read_file(kFixtureWebOut / key.substr(1))));
  }

  const shell::AssetRecord record = fixture_asset_record();
  std::vector<std::string> record_keys;
  for (const shell::AssetEntry& entry : record.entries) record_keys.emplace_back(entry.key);
  EXPECT_EQ(record_keys, keys);
  EXPECT_TRUE(std::find(keys.begin(), keys.end(), "/icon Pavix-Music.png") != keys.end());
  // The exact count also keeps the comparison below from passing with two empty lists.
  ASSERT_EQ(script_hashes.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(record.global_script_hashes.begin(),
                                     record.global_script_hashes.end()),
            script_hashes);

  const shell::Assets assets(record);
  for (const std::string& key : keys) {
    // Pages are left out because the generator may rewrite them; every other file must come back
    // byte for byte.
    if (!key.ends_with(".html")) {
      EXPECT_EQ(decompressed(assets, key), read_file(kFixtureWebOut / key.substr(1))) << key;
    }
  }
}

TEST(FixtureTable, PagesCarryPlaceholdersAndInlineHashes) {
  const shell::AssetRecord record = fixture_asset_record();
  const shell::Assets assets(record);

  const std::string not_found = decompressed(assets, "/404.html");
  EXPECT_NE(not_found.find("<style nonce=\"" + std::string(kPlaceholder) + "\">body{"),
            std::string::npos);
  const std::string auth = decompressed(assets, "/desktop-auth.html");
  // A new nonce would stand right after the tag name. Here it follows type, so an attribute
  // already in the page had its value replaced, and the old value must be gone, as the search for
  // "stale" checks.
  EXPECT_NE(auth.find("<STYLE type=\"text/css\" nonce=\"" + std::string(kPlaceholder) + "\">"),
            std::string::npos);
  EXPECT_NE(auth.find("<style nonce=\"" + std::string(kPlaceholder) + "\"\n  media"), std::string::npos);
  EXPECT_EQ(auth.find("stale"), std::string::npos);
  EXPECT_NE(auth.find("<noscript><style>.x{}</style>"), std::string::npos);
  // This page comes out unchanged although its inline scripts are hashed: hashing leaves no trace
  // in the markup.
  EXPECT_EQ(decompressed(assets, "/index.html"), read_file(kFixtureWebOut / "index.html"));

  std::vector<std::string> index_inline;
  // If no list is found for the page, index_inline stays empty and the comparison below fails.
  for (const shell::PageInlineHashes& page : record.inline_hashes) {
    if (page.page == "/index.html") index_inline.assign(page.hashes.begin(), page.hashes.end());
  }
  // Line breaks and indentation are part of the hashed text. The third script contains "</scrip",
  // which is not an end tag and must not cut the text short.
  const std::vector<std::string> expected = {
      independent_hash("self.__next_f=self.__next_f||[]"),
      independent_hash("self.__next_f.push([1,\"a\"])"),
      independent_hash("\n  if (1 < 2 && \"</scrip\" !== \"x\") { window.__fixture = \"index\"; }\n"),
  };
  EXPECT_EQ(index_inline, expected);
  EXPECT_EQ(record.inline_hashes.size(), 4u);  // one list per page
}

TEST(GeneratedSource, IsTheSameForTheSameExport) {
  // The export is read twice, not copied, so an order taken over from the directory listing could
  // show up as a difference.
  auto first = asset_tool::collect_export(kFixtureWebOut);
  auto second = asset_tool::collect_export(kFixtureWebOut);
  ASSERT_TRUE(first.ok() && second.ok());
  auto a = asset_tool::generate_asset_source(first.value(), "some_record");
  auto b = asset_tool::generate_asset_source(second.value(), "some_record");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value(), b.value());
  EXPECT_NE(a.value().find("shell::AssetRecord some_record()"), std::string::npos);
  EXPECT_NE(a.value().find("\"/icon Pavix-Music.png\"sv"), std::string::npos);
  // The export's location must not leak into the source, or the same files in another directory
  // would generate different text.
  EXPECT_EQ(a.value().find(kFixtureWebOut.string()), std::string::npos);
}

TEST(GeneratedSource, RefusesBadInput) {
  // A directory that doesn't exist is an error, not an empty export.
  EXPECT_FALSE(asset_tool::collect_export(kFixtureWebOut / "no-such-dir").ok());
  auto collected = asset_tool::collect_export(kFixtureWebOut);
  ASSERT_TRUE(collected.ok());
  // The name is written into the source as a function name, so it must be a valid C++ identifier:
  // no leading digit and no hyphen. The export itself was collected without error, so only the
  // name can cause the refusal.
  EXPECT_FALSE(asset_tool::generate_asset_source(collected.value(), "1abc").ok());
  EXPECT_FALSE(asset_tool::generate_asset_source(collected.value(), "a-b").ok());
}

}  // namespace
