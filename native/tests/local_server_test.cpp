// The local server on a loopback port, answering from the fixture table.
#include <gtest/gtest.h>
#include <ifaddrs.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "files.hpp"
#include "content_security_policy.hpp"
#include "raw_http.hpp"
#include "shell/server/assets.hpp"
#include "policy_support.hpp"
#include "shell/server/content_policy.hpp"
#include "shell/server/local_server.hpp"

// Declared outside the unnamed namespace, since inside it the name would be local to this file and
// could not be defined elsewhere.
shell::AssetRecord fixture_asset_record();

namespace {

using test_support::kFixtureWebOut;

using test_support::read_file;

using test_support::sources_of;

// Starts a server of its own for each test, so neither state nor port is shared between them.
class LocalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port, and port() then tells which one the requests must
    // use.
    ASSERT_TRUE(server_.start(0).ok());
    ASSERT_NE(server_.port(), 0);
  }

  // A missing answer is recorded as a failure but does not end the test: the caller gets an empty
  // Answer and goes on to its other checks.
  test_http::Answer get(std::string_view target, std::string_view method = "GET") {
    auto answer = test_http::request(server_.port(), target, method);
    EXPECT_TRUE(answer.has_value()) << target;
    return answer.value_or(test_http::Answer{});
  }

  // Must stay before server_: members are built in order of declaration and destroyed in reverse,
  // so the assets exist before the server is built from them and outlast it.
  const shell::Assets assets_{fixture_asset_record()};
  shell::LocalServer server_{assets_, std::string(app_config::kContentSecurityPolicy)};
};

// What identifies each fixture file in a body.
constexpr std::string_view kIndex = "window.__fixture = \"index\"";
// The markers differ from page to page, so finding one shows which page was sent, even where the
// status and content type are the same.
constexpr std::string_view kAuth = "window.__fixture=\"desktop-auth\"";
constexpr std::string_view kPrivacy = "window.__fixture=\"privacy\"";
constexpr std::string_view kNotFound = "window.__fixture=\"404\"";

// One request and what must come back. The target goes out as written, so malformed ones reach the
// server unchanged.
struct Row {
  std::string target;
  std::string_view method;
  std::string_view content_type;
  std::string_view marker;  // text the body holds
  bool policy;              // a Content-Security-Policy header is sent
};

TEST_F(LocalServerTest, AnswersEveryTargetWithAPageOrFile) {
  // A target that names no file gets the index page with status 200, while the content type
  // follows the path asked for. The missing chunk is therefore the index page as text/javascript,
  // still with a policy. Dot segments are not resolved: "/privacy/../index.txt" does not send
  // index.txt. The row of length 11 is "/index.txt" plus a raw NUL byte, which must not be cut
  // down to the existing file.
  const Row rows[] = {
      {"/", "GET", "text/html", kIndex, true},
      {"/index.html", "GET", "text/html", kIndex, true},
      {"/desktop-auth", "GET", "text/html", kAuth, true},
      {"/desktop-auth?error=access_denied", "GET", "text/html", kAuth, true},
      {"/privacy/", "GET", "text/html", kPrivacy, true},
      {"/privacy.html", "GET", "text/html", kPrivacy, true},
      {"/404", "GET", "text/html", kNotFound, true},
      {"/no/such/route", "GET", "text/html", kIndex, true},
      {"/no/such/route?q=1&r", "GET", "text/html", kIndex, true},
      {"/icon%20Pavix-Music.png", "GET", "image/png", "\x89PNG", false},
      {"/_next/static/chunks/missing-0000000000000000.js", "GET", "text/javascript", kIndex, true},
      {"/_next/static/chunks/main-0123456789abcdef.js", "GET", "text/javascript", "__fixture_main", false},
      {"/index.txt?x=1", "GET", "text/plain", "FixtureBuild", false},
      {"/data/music/fixture.json", "GET", "application/json", "tracks", false},
      {"http://localhost:3001/privacy?x=1", "GET", "text/html", kPrivacy, true},
      {"http://localhost:3001", "GET", "text/html", kIndex, true},
      {"/privacy", "POST", "text/html", kPrivacy, true},
      {"/desktop-auth", "DELETE", "text/html", kAuth, true},
      {"/", "BREW", "text/html", kIndex, true},  // a method the library does not know
      // Input that names nothing gets the player, never a file from disk.
      {"/../../../../etc/passwd", "GET", "text/html", kIndex, true},
      {"/%2e%2e/%2e%2e/%2e%2e/etc/passwd", "GET", "text/html", kIndex, true},
      {"/..%2F..%2Fetc%2Fpasswd", "GET", "text/html", kIndex, true},
      {"/privacy/../index.txt", "GET", "text/plain", kIndex, true},  // typed by what was asked
      {"/%C3%28", "GET", "text/html", kIndex, true},
      {"/%FF%FE%FD.txt", "GET", "text/plain", kIndex, true},
      {"/index.txt%00", "GET", "text/html", kIndex, true},
      {"/%00", "GET", "text/html", kIndex, true},
      {"/%", "GET", "text/html", kIndex, true},
      {"/%zz?%", "GET", "text/html", kIndex, true},
      {"/a\"<>{}|\\^`", "GET", "text/html", kIndex, true},
      {"/\xC3\xA9\x01", "GET", "text/html", kIndex, true},
      {std::string("/index.txt\0", 11), "GET", "text/html", kIndex, true},
      {"*", "GET", "text/html", kIndex, true},
      {"//", "GET", "text/html", kIndex, true},
      {"/" + std::string(100 * 1024, 'a'), "GET", "text/html", kIndex, true},
  };
  // Headers that belong to the connection, not to the content. They are allowed on any answer but
  // not required.
  const std::set<std::string> transport = {"content-length", "keep-alive", "connection"};
  for (const Row& row : rows) {
    // Cut to 60 characters because one target is 100 KiB long and would flood a failure message.
    const std::string label = std::string(row.method) + " " + row.target.substr(0, 60);
    const test_http::Answer answer = get(row.target, row.method);
    EXPECT_EQ(answer.status, 200) << label;
    EXPECT_EQ(answer.header("content-type").value_or(""), row.content_type) << label;
    EXPECT_NE(answer.body.find(row.marker), std::string::npos) << label;
    EXPECT_EQ(answer.header("content-security-policy").has_value(), row.policy) << label;
    for (const auto& [name, value] : answer.headers) {
      // A closed list: any other header fails the test, so adding one to the server means adding
      // it here too.
      const bool allowed = name == "content-type" || name == "content-security-policy" ||
                           transport.contains(name);
      EXPECT_TRUE(allowed) << label << ": unexpected header " << name;
    }
  }
}

TEST_F(LocalServerTest, SendsFilesAsTheyWereBuilt) {
  EXPECT_EQ(get("/icon%20Pavix-Music.png").body, read_file(kFixtureWebOut / "icon Pavix-Music.png"));
  EXPECT_EQ(get("/_next/static/chunks/app/page-fedcba9876543210.js").body,
            read_file(kFixtureWebOut / "_next/static/chunks/app/page-fedcba9876543210.js"));
  // HEAD must send no body, although a GET for the same target has one.
  EXPECT_TRUE(get("/", "HEAD").body.empty());

  // Bodies go out as stored even to clients that accept compression.
  const auto compressed = test_http::request(server_.port(), "/_next/static/chunks/main-0123456789abcdef.js",
                                             "GET", "127.0.0.1", "Accept-Encoding: br, gzip\r\n");
  ASSERT_TRUE(compressed.has_value());
  EXPECT_FALSE(compressed->header("content-encoding").has_value());
  EXPECT_EQ(compressed->body, read_file(kFixtureWebOut / "_next/static/chunks/main-0123456789abcdef.js"));

  // A range request still gets the whole body with status 200.
  const auto ranged = test_http::request(server_.port(), "/index.txt", "GET", "127.0.0.1",
                                         "Range: bytes=0-3\r\n");
  ASSERT_TRUE(ranged.has_value());
  EXPECT_EQ(ranged->status, 200);
  EXPECT_FALSE(ranged->header("content-range").has_value());
  EXPECT_EQ(ranged->body, read_file(kFixtureWebOut / "index.txt"));
}

TEST_F(LocalServerTest, PlayerPolicyHoldsEveryScriptHashAndNoNonce) {
  const shell::AssetRecord record = fixture_asset_record();
  const std::string policy = get("/index.html").header("content-security-policy").value_or("");
  const auto configured = shell::parse_policy(app_config::kContentSecurityPolicy);

  // The expected list is built in the order the server must use: configured sources, then the
  // global hashes, then those of this page. Index 1 relies on script-src being the second
  // directive of the configured policy.
  std::vector<std::string> expected = configured[1].sources;  // script-src as configured
  expected.insert(expected.end(), record.global_script_hashes.begin(), record.global_script_hashes.end());
  for (const auto& page : record.inline_hashes) {
    if (page.page == "/index.html") expected.insert(expected.end(), page.hashes.begin(), page.hashes.end());
  }
  // Pins the total at 12, so the comparison below cannot pass merely because the record has lost
  // its hashes. The last term is the page's own share; the 404 page has 1 there, which gives 10.
  EXPECT_EQ(expected.size(), 6u + 3u + 3u);
  EXPECT_EQ(sources_of(policy, "script-src"), expected);
  EXPECT_EQ(sources_of(policy, "style-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(policy.find("'nonce-"), std::string::npos);
  // Hashes extend an existing directive; the number of directives stays as configured.
  EXPECT_EQ(shell::parse_policy(policy).size(), configured.size());
}

// The style nonce of a response, checked against the body it came with.
std::string style_nonce(const test_http::Answer& answer) {
  const auto style_src = sources_of(answer.header("content-security-policy").value_or(""), "style-src");
  // Expects the two configured style sources followed by the nonce. Any other shape gives an empty
  // string, which the caller reports as a failure.
  if (style_src.size() != 3 || !style_src[2].starts_with("'nonce-")) return "";
  // Cuts off the 7 characters of the opening quote and "nonce-", and the closing quote. For
  // 'nonce-42' the length is 10, so 2 characters are taken from position 7: 42.
  const std::string nonce = style_src[2].substr(7, style_src[2].size() - 8);
  // A browser applies the style block only if its nonce equals the one in the header, so a header
  // value that the body does not carry counts as none.
  if (answer.body.find("<style nonce=\"" + nonce + "\">") == std::string::npos) return "";
  return nonce;
}

TEST_F(LocalServerTest, NotFoundPageGetsAFreshStyleNonceEachTime) {
  // Both spellings lead to the same page, so a difference between the nonces comes from the
  // separate responses.
  const test_http::Answer first = get("/404.html");
  const test_http::Answer second = get("/404");
  const std::string a = style_nonce(first);
  const std::string b = style_nonce(second);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789"), std::string::npos);
  // No placeholder may be left in the body, since a style block that still carried it would not
  // match the header.
  EXPECT_EQ(first.body.find(shell::kStyleNoncePlaceholder), std::string::npos);
  const std::string policy = first.header("content-security-policy").value_or("");
  EXPECT_EQ(sources_of(policy, "script-src").size(), 6u + 3u + 1u);
  // Once style-src has a nonce, browsers ignore 'unsafe-inline' in it. Inline style attributes
  // cannot carry a nonce, so they need this directive without one.
  EXPECT_EQ(sources_of(policy, "style-src-attr"),
            (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
}

// Lists this machine's IPv4 addresses outside 127.x.x.x. If the system call fails the list is
// empty, and the caller then has no address to try.
std::vector<std::string> other_ipv4_addresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    // An interface may have no address at all, so the null check has to come before the family is
    // read.
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    if (!std::string_view(text).starts_with("127.")) addresses.emplace_back(text);
  }
  // Frees the whole list at once. The addresses were copied as text before this, so the result
  // does not point into it.
  freeifaddrs(list);
  return addresses;
}

TEST(LocalServer, BindsLoopbackOnlyAndRefusesABusyPort) {
  const shell::Assets assets(fixture_asset_record());
  shell::LocalServer first(assets, "");
  ASSERT_TRUE(first.start(0).ok());
  EXPECT_FALSE(first.start(0).ok());  // already running
  shell::LocalServer second(assets, "");
  // The port is held by the first server, so the second must fail to start instead of sharing it.
  EXPECT_FALSE(second.start(first.port()).ok());

  // Without a policy, pages go out without one and keep their placeholders.
  const auto answer = test_http::request(first.port(), "/404.html");
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->header("content-security-policy").has_value());
  EXPECT_NE(answer->body.find(shell::kStyleNoncePlaceholder), std::string::npos);

  // Not reachable on any other address of this machine.
  for (const std::string& address : other_ipv4_addresses()) {
    // No answer at all is expected; even an error status would mean that the server listens on
    // that address.
    EXPECT_FALSE(test_http::request(first.port(), "/", "GET", address).has_value()) << address;
  }

  // After stop returns, the port must no longer answer.
  first.stop();
  EXPECT_FALSE(test_http::request(first.port(), "/").has_value());
  first.stop();  // a second stop is harmless
}

}  // namespace
