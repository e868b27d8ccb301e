// Google sign-in: the settings, the PKCE pair, the texts the sign-in builds
// and reads, and the command `open_google_auth` on a display-less backend.
#include <algorithm>
#include "app/google_auth.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <set>

#include "app/google_callback.hpp"
#include "app/invoke_handler.hpp"
#include "fake_backend.hpp"
#include "fake_program.hpp"
#include "google_support.hpp"
#include "shell/app.hpp"

namespace {

using test_support::CapturedLog;
using test_support::ScopedEnv;

// The encoder works byte by byte and writes upper-case hex: the two bytes of é, C3 A9, become
// %C3%A9. A space becomes %20 and a literal plus %2B, which is where this encoding parts from the
// form encoding tested further down.
TEST(GoogleAuthTexts, PercentEncodingKeepsOnlyUnreservedBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a b+c/\xC3\xA9", "a%20b%2Bc%2F%C3%A9"},
      {"http://127.0.0.1:53123", "http%3A%2F%2F127.0.0.1%3A53123"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"", ""},
      {"%*'!\n", "%25%2A%27%21%0A"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(app::percent_encode(text), encoded) << text;
}

// An escape that lacks two hex digits is copied as it stands, and reading goes on with the next
// byte. In "%%41" the first % is followed by "%4", so it stays, and "%41" then gives A. The UTF-8
// check is made on the result: "%C3" is a well-formed escape, but it decodes to a lone lead byte
// and gives nothing.
TEST(GoogleAuthTexts, PercentDecodingTakesOnlyTwoHexDigitsAndMustGiveUtf8) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"4%2Fabc", "4/abc"},         {"a+b", "a+b"},   {"%zz", "%zz"},   {"%4", "%4"},
      {"%", "%"},                   {"%FF", std::nullopt},              {"%e2%82%AC", "\xE2\x82\xAC"},
      {"%41%4", "A%4"},             {"%%41", "%A"},   {"x%2", "x%2"},   {"%C3", std::nullopt},
      {"plain", "plain"},           {"\xFF", std::nullopt},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(app::percent_decode(text), decoded) << text;
}

// Form encoding differs from percent encoding in three characters: a space becomes a plus, the
// asterisk stays and the tilde is escaped. The two encoders are therefore not interchangeable,
// although they agree on most other text.
TEST(GoogleAuthTexts, FormEncodingFollowsTheUrlStandard) {
  EXPECT_EQ(app::form_urlencode("a b*~+/=&\xC3\xA9-._"), "a+b*%7E%2B%2F%3D%26%C3%A9-._");
  // The body is compared whole, so the order of the six pairs is fixed as well. Each value is
  // encoded on its own: "id+1" must arrive as id%2B1, since a bare plus would be read back as a
  // space.
  EXPECT_EQ(app::token_request_body("4/a b", "id+1", "s~", "http://127.0.0.1:5", "v_-"),
            "code=4%2Fa+b&client_id=id%2B1&client_secret=s%7E&redirect_uri=http%3A%2F%2F127.0.0.1%3A5"
            "&grant_type=authorization_code&code_verifier=v_-");
}

// The carriage return is dropped only as part of a line ending, and only one of them: "a\r\r\nb"
// gives "a\r", and "a\r" without a line feed keeps its own. Empty input has no first line at all,
// whereas "\n" has one that is empty.
TEST(GoogleAuthTexts, FirstLineEndsAtTheFirstLineFeedWithoutOneCarriageReturn) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", std::nullopt}, {"abc", "abc"}, {"a\r\nb", "a"}, {"a\r\r\nb", "a\r"}, {"\n", ""},
      {"\r\n", ""},       {"a\rb", "a\rb"}, {"a\r", "a\r"},
  };
  for (const auto& [request, line] : cases) {
    const auto got = app::first_line(request);
    // The line is copied into a std::string so that both branches and the expected value have the
    // same optional type.
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, line);
  }
}

// The target is the second piece of the first line when split at white space. Its query starts
// after the first question mark, is cut at ampersands, and each pair is cut at its first equals
// sign. The first pair whose key matches exactly and has an equals sign decides.
TEST(GoogleAuthTexts, ExtractParamReadsTheQueryOfTheFirstLinesTarget) {
  struct Case {
    std::string request;
    std::string key;
    std::optional<std::string> value;
  };
  // Absent and empty are kept apart: "?code&" has no value, "?code=&" has an empty one, and a
  // value that decodes to invalid UTF-8 is also given as empty. In "/?x=1?code=abc" the second
  // question mark belongs to the value of x, so code is absent. Leading white space makes no
  // piece, so in " /?code=lead HTTP/1.1" the second piece is the protocol.
  const std::vector<Case> cases = {
      {"GET /?code=4%2Fabc&scope=email%20profile HTTP/1.1\r\nHost: x\r\n\r\n", "code", "4/abc"},
      {"GET /?code=4%2Fabc&scope=email%20profile HTTP/1.1\r\n", "scope", "email profile"},
      {"GET /?error=access_denied HTTP/1.1\r\n", "error", "access_denied"},
      {"GET /?error=a+b HTTP/1.1", "error", "a+b"},
      {"GET /?error=%zz HTTP/1.1", "error", "%zz"},
      {"GET /?error=%4 HTTP/1.1", "error", "%4"},
      {"GET /?error=%FF HTTP/1.1", "error", ""},
      {"GET /?errors=1&error=2 HTTP/1.1", "error", "2"},
      {"GET /?error=1&error=2 HTTP/1.1", "error", "1"},
      {"GET /?code&error=x HTTP/1.1", "code", std::nullopt},
      {"GET /?code&error=x HTTP/1.1", "error", "x"},
      {"GET /?code=&x=1 HTTP/1.1", "code", ""},
      {"GET /?a=b=c HTTP/1.1", "a", "b=c"},
      {"GET /?Code=1 HTTP/1.1", "code", std::nullopt},
      {"GET /?x=1?code=abc HTTP/1.1", "code", std::nullopt},
      {"GET /?x=1?code=abc HTTP/1.1", "x", "1?code=abc"},
      {"GET /cb?code=1 HTTP/1.1", "code", "1"},
      {"GET /favicon.ico HTTP/1.1\r\n", "code", std::nullopt},
      {"GET\t\t/?code=q   HTTP/1.1", "code", "q"},
      // Unicode white space separates the pieces too: NBSP, U+3000, U+2028.
      {"GET\xC2\xA0/?code=nb HTTP/1.1", "code", "nb"},
      {"GET /?code=nb\xC2\xA0HTTP/1.1", "code", "nb"},
      {"GET\xE3\x80\x80/?code=id HTTP/1.1", "code", "id"},
      {"GET /?code=ls\xE2\x80\xA8x HTTP/1.1", "code", "ls"},
      // U+00A0 as bytes of another character is no separator.
      {"GET /?code=\xC3\xA0 HTTP/1.1", "code", "\xC3\xA0"},
      {"", "code", std::nullopt},
      {"\r\nGET /?code=1 HTTP/1.1", "code", std::nullopt},
      {"GET", "code", std::nullopt},
      {"GET / HTTP/1.1\r\nReferer: /?code=1\r\n", "code", std::nullopt},
      {" /?code=lead HTTP/1.1", "code", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(app::extract_param(c.request, c.key), c.value) << c.request << " / " << c.key;
}

// Masking keeps the key and the rest of the line and replaces the value up to the next ampersand
// or the end of the target. The line can then be logged with its other parameters still readable.
TEST(GoogleAuthTexts, TheLoggedLineHidesEveryCodeValue) {
  EXPECT_EQ(app::mask_code("GET /?state=1&code=4%2Fsecret&scope=x HTTP/1.1"),
            "GET /?state=1&code=***&scope=x HTTP/1.1");
  // A repeated code is masked each time, although extract_param reads only the first one.
  EXPECT_EQ(app::mask_code("GET /?code=a&code=b HTTP/1.1"), "GET /?code=***&code=*** HTTP/1.1");
  // The no-break space separates pieces here just as it does for extract_param. If the two
  // disagreed, a code that the task accepts could reach the log unmasked.
  EXPECT_EQ(app::mask_code("GET\xC2\xA0/?code=a HTTP/1.1"), "GET\xC2\xA0/?code=*** HTTP/1.1");
  // A bare "code" without an equals sign carries no value, so that line comes back unchanged, as
  // does the empty one.
  for (const std::string& unchanged :
       std::vector<std::string>{"GET /favicon.ico HTTP/1.1", "GET /?error=x HTTP/1.1", "GET /?code HTTP/1.1", ""}) {
    EXPECT_EQ(app::mask_code(unchanged), unchanged);
  }
}

TEST(GoogleAuthPkce, PairsAreFreshAndTheChallengeIsTheVerifiersDigest) {
  // RFC 7636, appendix B.
  EXPECT_EQ(app::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // RFC 4648's vectors, in the URL alphabet without padding.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xFB\xFF", "-_8"}};
  // In the alphabet of URLs, values 62 and 63 are a minus and an underscore. The bytes FB FF split
  // into 62, 63 and, padded with zero bits, 60, which gives "-_8". A single byte such as "f"
  // leaves two characters and no equals signs.
  for (const auto& [bytes, text] : vectors) EXPECT_EQ(app::base64url(bytes), text);

  const std::regex alphabet("[A-Za-z0-9_-]+");
  std::set<std::string> verifiers;
  for (int i = 0; i < 2; ++i) {
    auto pair = app::generate_pkce();
    ASSERT_TRUE(pair.ok());
    const auto& [verifier, challenge] = pair.value();
    // 86 characters is what 64 bytes give without padding: 512 bits in groups of six, rounded up.
    // The 43 of the challenge follow in the same way from the 32 bytes of a SHA-256 digest.
    EXPECT_EQ(verifier.size(), 86U);
    EXPECT_EQ(challenge.size(), 43U);
    EXPECT_TRUE(std::regex_match(verifier, alphabet)) << verifier;
    EXPECT_TRUE(std::regex_match(challenge, alphabet)) << challenge;
    // The digest is taken over the text of the verifier, not over the bytes it encodes, because
    // the text is what the token request later sends.
    EXPECT_EQ(challenge, app::pkce_challenge(verifier));
    verifiers.insert(verifier);
  }
  // The set drops equal entries, so a size of two shows that the two rounds gave different
  // verifiers.
  EXPECT_EQ(verifiers.size(), 2U);
}

// The inner blocks end each ScopedEnv before the next one for the same variable is made, so that
// no two settings of it overlap.
TEST(GoogleAuthSettings, VariablesAreReadOnEachUseAndUnreadableOnesFallBack) {
  {
    ScopedEnv unset(app::kFrontendUrlVariable, std::nullopt);
    EXPECT_EQ(app::frontend_base_url(), "http://localhost:3001");
  }
  // A variable that is set and readable is taken as it stands, even when it is empty, ends in a
  // slash or has spaces around it. Only an unset value or one that is not UTF-8 gives the default.
  for (const std::string& given : std::vector<std::string>{"", "http://example.test/", " http://x "}) {
    ScopedEnv set(app::kFrontendUrlVariable, given);
    EXPECT_EQ(app::frontend_base_url(), given);
  }
  {
    ScopedEnv bad(app::kFrontendUrlVariable, std::string("http://\xFF"));
    EXPECT_EQ(app::frontend_base_url(), "http://localhost:3001");
  }

  struct Case {
    std::optional<std::string> id;
    std::optional<std::string> secret;
    std::string outcome;  // the error text, or "id|secret"
  };
  // The build's own fallbacks are empty in this build.
  const std::vector<Case> cases = {
      {"", std::nullopt, "Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID"},
      {"", "", "Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID"},
      {std::nullopt, "s", "Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID"},
      {"id", "", "Google OAuth not configured: set GOOGLE_CLIENT_SECRET"},
      {"id", std::string("\xC3"), "Google OAuth not configured: set GOOGLE_CLIENT_SECRET"},
      {" id ", "s e", " id |s e"},
  };
  // The ID is examined before the secret, so with both missing only the ID is named. An empty,
  // unset or unreadable value counts as missing, while spaces count as content and are not
  // trimmed.
  for (const auto& c : cases) {
    ScopedEnv id(app::kClientIdVariable, c.id);
    ScopedEnv secret(app::kClientSecretVariable, c.secret);
    const auto config = app::load_oauth_config();
    // Success and failure are folded into one text, which lets a single table hold both kinds of
    // outcome.
    EXPECT_EQ(config ? config.value().client_id + "|" + config.value().client_secret : config.error(), c.outcome);
  }
}

// The second argument of acceptable_endpoint says whether plain http to the loopback host is
// allowed. Https needs a host and no user part in both modes.
TEST(GoogleAuthSettings, EndpointsAreHttpsOrLoopbackWhereTheBuildAllowsIt) {
  struct Case {
    std::string url;
    bool release;
    bool test_build;
  };
  // The host is compared as a whole, not by how it begins: 127.0.0.1.evil.test starts like the
  // loopback address but names another host, so both modes refuse it.
  const std::vector<Case> cases = {
      {"https://oauth2.googleapis.com/token", true, true},
      {"http://127.0.0.1:42201/token", false, true},
      {"http://localhost:8080/token", false, true},
      {"http://[::1]:9/token", false, true},
      {"http://127.0.0.1.evil.test/token", false, false},
      {"http://localhost.evil.test/", false, false},
      {"http://example.com/token", false, false},
      {"https://user@example.com/token", false, false},
      {"https:///token", false, false},
      {"ftp://127.0.0.1/", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::acceptable_endpoint(c.url, false), c.release) << c.url;
    EXPECT_EQ(app::acceptable_endpoint(c.url, true), c.test_build) << c.url;
  }
  // The three endpoints are settled independently. The loopback token address is taken, the
  // refused user-info address falls back to the built-in one, and the unset one is built in as
  // well. A refused setting raises no error and leaves the other two alone.
  ScopedEnv token("PAVIX_GOOGLE_TOKEN_ENDPOINT", "http://127.0.0.1:9/token");
  ScopedEnv userinfo("PAVIX_GOOGLE_USERINFO_ENDPOINT", "http://example.com/userinfo");
  ScopedEnv authorization("PAVIX_GOOGLE_AUTH_ENDPOINT", std::nullopt);
  const auto endpoints = app::google_endpoints();
  EXPECT_EQ(endpoints.authorization, "https://accounts.google.com/o/oauth2/v2/auth");
  EXPECT_EQ(endpoints.token, "http://127.0.0.1:9/token");
  EXPECT_EQ(endpoints.userinfo, "https://www.googleapis.com/oauth2/v2/userinfo");
}

// Values are percent-encoded here, so the space in the client ID is %20 and not the plus of the
// token request's form body. The whole-text comparison also pins the order of the pairs.
TEST(GoogleAuthTexts, TheAuthorizationUrlHasEightPairsInOrderAndNoState) {
  const std::string url = app::authorization_url("https://accounts.google.com/o/oauth2/v2/auth", "a b+c",
                                                 app::redirect_uri_for(53123), "CHALLENGE_-1");
  EXPECT_EQ(url,
            "https://accounts.google.com/o/oauth2/v2/auth?client_id=a%20b%2Bc"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A53123&response_type=code&scope=openid%20email%20profile"
            "&code_challenge=CHALLENGE_-1&code_challenge_method=S256&access_type=offline&prompt=select_account");
  EXPECT_EQ(url.find("state"), std::string::npos);
}

// ---- The command ----------------------------------------------------------------

// Open descriptors of this process that are sockets.
int open_sockets() {
  // On Linux /proc/self/fd holds one link for each open descriptor, and a socket's link text
  // begins with "socket:". The number covers the whole process, so it means something only against
  // a count taken earlier in the same test.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // The error code keeps read_symlink from throwing when another thread closes the descriptor
    // between the listing and the read. Such an entry is simply not counted.
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().starts_with("socket:")) ++count;
  }
  return count;
}

// Each test gets a fresh program on a fake backend, whose log records the addresses given to the
// browser. Members are destroyed in reverse order, so app_ goes first, while the log, the folder
// and the variables it may still use exist.
class OpenGoogleAuth : public ::testing::Test {
 protected:
  void SetUp() override {
    auto program = test_support::run_fake_program(log_, dir_.path());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use app_
    // without checking it.
    ASSERT_TRUE(program.ok()) << program.error();
    app_ = std::move(program).value();
  }

  // The port named by a successful answer.
  static std::uint16_t answered_port(const std::string& answer) {
    const std::string prefix = "Browser opened, listening on port ";
    EXPECT_TRUE(answer.starts_with(prefix)) << answer;
    return static_cast<std::uint16_t>(std::stoi(answer.substr(prefix.size())));
  }

  // Both variables are unset for the whole test, so that settings of the machine running it cannot
  // change the expected Google address or the default base.
  ScopedEnv endpoint_{"PAVIX_GOOGLE_AUTH_ENDPOINT", std::nullopt};
  ScopedEnv front_{app::kFrontendUrlVariable, std::nullopt};
  CapturedLog captured_;
  test_support::ScratchDir dir_;
  std::shared_ptr<test_support::FakeBackendLog> log_ = std::make_shared<test_support::FakeBackendLog>();
  std::unique_ptr<shell::App> app_;
};

TEST_F(OpenGoogleAuth, WithoutCredentialsNoBrowserOpensAndTheListenerIsClosed) {
  struct Case {
    std::optional<std::string> id;
    std::optional<std::string> secret;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt, "Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID"},
      {"", "", "Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID"},
      {"id", "", "Google OAuth not configured: set GOOGLE_CLIENT_SECRET"},
  };
  // Taken after SetUp, so the sockets that the program itself holds are in both counts and only a
  // listener left behind would show.
  const int sockets_before = open_sockets();
  for (const auto& c : cases) {
    ScopedEnv id(app::kClientIdVariable, c.id);
    ScopedEnv secret(app::kClientSecretVariable, c.secret);
    const auto answer = app::open_google_auth(*app_);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_EQ(open_sockets(), sockets_before) << "the listener is closed again";
  }
  // Checked once after the loop, so it covers the three calls together: missing credentials end
  // the command before the launcher is asked.
  EXPECT_TRUE(log_->opened_uris.empty());
  EXPECT_EQ(captured_.text(), "") << "the command logs none of its failures";
}

// Two sign-ins may wait side by side. Each has its own port and its own pair, and each listener
// stays open after the command has returned.
TEST_F(OpenGoogleAuth, OpensTheAccountChooserAndLeavesTheListenerToTheTask) {
  ScopedEnv id(app::kClientIdVariable, "a b+c");
  ScopedEnv secret(app::kClientSecretVariable, "GOCSPX-very-secret");
  const auto first = app::open_google_auth(*app_);
  const auto second = app::open_google_auth(*app_);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  const auto port1 = answered_port(first.value());
  const auto port2 = answered_port(second.value());
  EXPECT_NE(port1, port2);
  ASSERT_TRUE(test_support::eventually([&] { return test_support::listening(port1) && test_support::listening(port2); }));

  ASSERT_EQ(log_->opened_uris.size(), 2U);
  const std::string& url = log_->opened_uris.front();
  // The port from the answer is built into the pattern, so the redirect address must name the very
  // listener that was reported. The one group captures the challenge for the checks below.
  const std::regex form(
      "https://accounts\\.google\\.com/o/oauth2/v2/auth\\?client_id=a%20b%2Bc&redirect_uri=http%3A%2F%2F127\\.0\\.0\\.1%3A" +
      std::to_string(port1) +
      "&response_type=code&scope=openid%20email%20profile&code_challenge=([A-Za-z0-9_-]{43})"
      "&code_challenge_method=S256&access_type=offline&prompt=select_account");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(url, match, form)) << url;
  EXPECT_EQ(log_->opened_uris.back().find(match[1].str()), std::string::npos) << "each call has its own pair";

  // Neither the URL, its challenge nor the secret reaches the log.
  const std::string records = captured_.text();
  // One search text spans both records, so it also checks that they follow each other. The ID "a
  // b+c" is shorter than the twelve characters shown and appears whole, with the dots still added.
  EXPECT_NE(records.find("info zelmor_music_lib::google_auth: Opening Google OAuth URL (port=" + std::to_string(port1) +
                         ")\n"
                         "info zelmor_music_lib::google_auth: [Auth] frontend_base=http://localhost:3001  "
                         "client_id=a b+c...\n"),
            std::string::npos)
      << records;
  // Only the beginning of the secret is searched for, so a shortened copy of it in the log would
  // be found too.
  for (const std::string& secret_text : {match[1].str(), std::string("GOCSPX"), std::string("oauth2/v2/auth")}) {
    EXPECT_EQ(records.find(secret_text), std::string::npos) << secret_text;
  }

  // Quitting while both wait ends at once and frees both ports.
  const auto quit_started = std::chrono::steady_clock::now();
  app_.reset();
  // The bound lies far below the 120 seconds a sign-in may wait for the browser, so a program that
  // waited for its tasks to run out would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - quit_started, std::chrono::seconds(2));
  EXPECT_FALSE(test_support::listening(port1));
  EXPECT_FALSE(test_support::listening(port2));
}

TEST_F(OpenGoogleAuth, TheLogShowsTheBaseAsReadAndTwelveCharactersOfTheId) {
  ScopedEnv secret(app::kClientSecretVariable, "s");
  struct Case {
    std::optional<std::string> base;
    std::string id;
    std::string line;
  };
  // In the last case twelve times é is 24 bytes, and only the final "zz" is cut. A cut after
  // twelve bytes would have kept six letters. An empty base is shown as empty, not replaced by the
  // default.
  const std::vector<Case> cases = {
      {std::nullopt, "abcde", "[Auth] frontend_base=http://localhost:3001  client_id=abcde..."},
      {"", "123456789012-abcdefghijklmnop.apps.googleusercontent.com",
       "[Auth] frontend_base=  client_id=123456789012..."},
      // Characters, not bytes.
      {"http://x", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9zz",
       "[Auth] frontend_base=http://x  client_id=\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
       "\xC3\xA9\xC3\xA9\xC3\xA9..."},
  };
  for (const auto& c : cases) {
    ScopedEnv base(app::kFrontendUrlVariable, c.base);
    ScopedEnv id(app::kClientIdVariable, c.id);
    ASSERT_TRUE(app::open_google_auth(*app_).ok());
    // The waiting task logs on the runtime's thread, so its record may come first or last.
    const auto records = captured_.records();
    EXPECT_NE(std::find(records.begin(), records.end(), "info zelmor_music_lib::google_auth: " + c.line), records.end())
        << c.line;
  }
}

// The launcher runs after the listener is open, so this failure has something to undo. The
// recorded address shows that the launcher was really asked.
TEST_F(OpenGoogleAuth, ALauncherFailureIsTheAnswerAndClosesTheListener) {
  ScopedEnv id(app::kClientIdVariable, "id");
  ScopedEnv secret(app::kClientSecretVariable, "s");
  const int sockets_before = open_sockets();
  log_->open_uri_failure = "No application is registered as handling this file";
  const auto answer = app::open_google_auth(*app_);
  ASSERT_FALSE(answer.ok());
  // The launcher's own text names the URL; the answer keeps only the reason.
  EXPECT_EQ(answer.error(), "Failed to open browser: No application is registered as handling this file");
  EXPECT_EQ(log_->opened_uris.size(), 1U);
  // The count is compared right after the answer, so the listener must be closed by the time the
  // command returns.
  EXPECT_EQ(open_sockets(), sockets_before);
}

TEST_F(OpenGoogleAuth, TheDispatcherRunsItAsATaskThatAnswersThroughTheResponder) {
  ScopedEnv id(app::kClientIdVariable, "");
  auto answers = std::make_shared<std::vector<std::string>>();
  auto count = std::make_shared<std::atomic<int>>(0);
  // The unknown argument "ignored" checks that the command does not reject extra members. The
  // responder owns shares of both results, so a late answer would not write to destroyed objects.
  shell::Invoke call{app::kOpenGoogleAuth, nlohmann::json::object({{"ignored", 1}}), "main", "http://localhost:3001/",
                     shell::Responder([answers, count](bool ok, std::string text) {
                       answers->push_back((ok ? "ok " : "error ") + text);
                       // Counted last, so that a waiting test which sees 1 may read the vector:
                       // the atomic increment makes the earlier push_back visible to the other
                       // thread.
                       ++*count;
                     })};
  EXPECT_TRUE(app::invoke_handler(*app_, call));
  ASSERT_TRUE(test_support::eventually([&] { return count->load() == 1; }));
  // The answer is JSON text, which is why the message stands in quotes of its own.
  EXPECT_EQ(answers->front(), "error \"Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID\"");
}

}  // namespace
