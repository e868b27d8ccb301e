// The sign-in task: the answers it reads, the scripts it hands to window
// "main", and the whole task against its real loopback listener, hit by a
// raw TCP client, with tests/fakes/google.mjs as Google.
#include "app/google_callback.hpp"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <regex>

#include "app/invoke_handler.hpp"
#include "app/main_window.hpp"
#include "fake_backend.hpp"
#include "fake_program.hpp"
#include "google_support.hpp"
#include "raw_http.hpp"
#include "shell/app.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::CapturedLog;
using test_support::RawClient;
using test_support::ScopedEnv;
using Json = nlohmann::json;

// The part of a captured record between its level and its message, so expected records are written
// as the level, this prefix and the text.
const std::string kPrefix = "zelmor_music_lib::google_auth: ";
// An em dash with a space on each side, in UTF-8. It joins an error to its description and stays
// at the end of the text when there is no description.
const std::string kDash = " \xE2\x80\x94 ";

// ---- Answers and scripts ----------------------------------------------------------

TEST(GoogleCallbackAnswers, TokenAnswersAreReadByTheirFourTextMembers) {
  struct Case {
    std::string body;
    std::string read;  // "id|access|error|description" with "-" for absent, or "fail: <start of the text>"
  };
  // A null member counts as absent, but it still counts as a first occurrence, so a second
  // id_token after it is a duplicate. Other members may have any type and may repeat, and the four
  // names matter only at the top level: an id_token inside "other" is ignored.
  const std::vector<Case> cases = {
      {R"({"id_token":"i","access_token":"a","expires_in":3599,"scope":["x"]})", "i|a|-|-"},
      {R"({"error":"invalid_grant","error_description":"Bad Request"})", "-|-|invalid_grant|Bad Request"},
      {R"({"id_token":null,"access_token":"a","error":null})", "-|a|-|-"},
      {R"({"other":{"id_token":5},"x":[1,{"error":2}],"other":1})", "-|-|-|-"},
      {R"({})", "-|-|-|-"},
      {R"({"id_token":"a","id_token":"b"})", "fail: duplicate member `id_token`"},
      {R"({"id_token":null,"id_token":"b"})", "fail: duplicate member `id_token`"},
      {R"({"access_token":5})", "fail: invalid type for `access_token`: a number, expected a text"},
      {R"({"error":{"code":400}})", "fail: invalid type for `error`: an object, expected a text"},
      {R"({"error_description":["x"]})", "fail: invalid type for `error_description`: an array, expected a text"},
      {R"({"id_token":true})", "fail: invalid type for `id_token`: a boolean, expected a text"},
      {R"(["id_token"])", "fail: invalid type: an array, expected an object"},
      {R"("text")", "fail: invalid type: a text, expected an object"},
      {"null", "fail: invalid type: null, expected an object"},
      {"", "fail: [json.exception.parse_error.101]"},
      {"<html>SECRET-BODY</html>", "fail: [json.exception.parse_error.101]"},
      {R"({"id_token":"i"} SECRET)", "fail: [json.exception.parse_error.101]"},
  };
  for (const auto& c : cases) {
    const auto read = app::read_token_response(c.body);
    if (c.read.starts_with("fail: ")) {
      // The six characters of "fail: " are cut off and the rest is compared as a beginning,
      // because the JSON library's messages go on with a position and details.
      ASSERT_FALSE(read.ok()) << c.body;
      EXPECT_TRUE(read.error().starts_with(c.read.substr(6))) << read.error();
      // The library's own parse errors quote the text read last. These messages may be logged and
      // shown, so that quotation must be gone from them.
      EXPECT_EQ(read.error().find("SECRET"), std::string::npos) << "no body bytes: " << read.error();
      continue;
    }
    ASSERT_TRUE(read.ok()) << c.body << ": " << read.error();
    const auto show = [](const std::optional<std::string>& v) { return v.value_or("-"); };
    const auto& r = read.value();
    EXPECT_EQ(show(r.id_token) + "|" + show(r.access_token) + "|" + show(r.error) + "|" + show(r.error_description),
              c.read)
        << c.body;
  }

  // User info is read by the same rules for types and nulls, but only email matters. An error
  // object is an unknown member here and leaves the address absent, whereas the token answer
  // refuses an error that is not a text.
  const auto email = [](const std::string& body) {
    const auto read = app::read_userinfo_response(body);
    return read ? read.value().email.value_or("-") : "fail: " + read.error();
  };
  EXPECT_EQ(email(R"({"id":"1","email":"a@b.c","verified_email":true})"), "a@b.c");
  EXPECT_EQ(email(R"({"error":{"code":401,"message":"x"}})"), "-");
  EXPECT_EQ(email(R"({"email":null})"), "-");
  EXPECT_EQ(email(R"({"email":1})"), "fail: invalid type for `email`: a number, expected a text");
}

// The result is the error text, or nothing when the tokens can be used. An error wins even when
// both tokens came along.
TEST(GoogleCallbackAnswers, TheErrorComesFirstThenTheIdTokenThenTheAccessToken) {
  using R = app::TokenResponse;
  // Presence decides, not content: empty tokens pass. A description without an error is no error,
  // so that answer is judged by its missing ID token. Without a description the text still ends
  // with the dash.
  const std::vector<std::pair<R, std::optional<std::string>>> cases = {
      {R{"i", "a", "invalid_grant", "Bad Request"}, "Token exchange error: invalid_grant" + kDash + "Bad Request"},
      {R{std::nullopt, std::nullopt, "x", std::nullopt}, "Token exchange error: x" + kDash},
      {R{"i", "a", "e", std::nullopt}, "Token exchange error: e" + kDash},
      {R{std::nullopt, "a", std::nullopt, std::nullopt}, "No id_token in response"},
      {R{std::nullopt, std::nullopt, std::nullopt, "d"}, "No id_token in response"},
      {R{"i", std::nullopt, std::nullopt, std::nullopt}, "No access_token in response"},
      {R{"", "", std::nullopt, std::nullopt}, std::nullopt},
  };
  for (const auto& [response, judged] : cases) EXPECT_EQ(app::judge_token_response(response), judged);
}

TEST(GoogleCallbackScripts, LandingScriptsEncodeTheFragmentAndEscapeTheBase) {
  // Values are percent-encoded because a raw ampersand or equals sign in a token would split the
  // fragment wrongly, and a plus might be read as a space.
  EXPECT_EQ(app::success_navigation_script("http://localhost:3001", {"a+b/c=", "x y", "me@x.org"}),
            "window.location.href = "
            "'http://localhost:3001/desktop-auth#id_token=a%2Bb%2Fc%3D&access_token=x%20y&email=me%40x.org';");
  // An empty base leaves a path that starts with a slash, which the browser resolves against the
  // origin of the page now shown. An absent address still gets its key, with nothing after it.
  EXPECT_EQ(app::success_navigation_script("", {"i", "a", ""}),
            "window.location.href = '/desktop-auth#id_token=i&access_token=a&email=';");
  // This script ends in a semicolon and a space, the success script in a semicolon alone. The
  // comparisons are exact, and error_script below repeats the space.
  EXPECT_EQ(app::failure_navigation_script("http://localhost:3001", "Google OAuth denied: access_denied"),
            "window.location.href = "
            "'http://localhost:3001/desktop-auth#error=Google%20OAuth%20denied%3A%20access_denied'; ");
  // A base from the environment cannot break out of the quoted text.
  EXPECT_EQ(app::failure_navigation_script("http://x/';alert(1);//\\\n\xE2\x80\xA8", "e"),
            "window.location.href = 'http://x/\\';alert(1);//\\\\\\n\\u2028/desktop-auth#error=e'; ");
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  // Control bytes without a short escape are written as two hex digits, and the carriage return
  // gets its short form.
  EXPECT_EQ(app::js_single_quoted(std::string("a\0b\x7F\r", 5)), "a\\x00b\\x7f\\r");
  // The member order is part of the expected text. The library's default object sorts by name and
  // would put access_token first.
  EXPECT_EQ(app::to_json({"i", "a", "e\""}).dump(), R"({"id_token":"i","access_token":"a","email":"e\""})");
}

TEST(GoogleCallbackReply, TheSuccessPageIs384BytesOfUtf8) {
  const std::string_view reply = app::kSuccessReply;
  // The blank line ends the head, and the four bytes of the separator are counted with it, so the
  // page starts exactly at head_end + 4.
  const auto head_end = reply.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string_view::npos);
  EXPECT_EQ(reply.substr(0, head_end + 4),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 384\r\nConnection: "
            "close\r\n\r\n");
  const auto page = reply.substr(head_end + 4);
  // The length is in bytes, and the accented letters of the heading take two or three bytes each,
  // so counting characters would give less. Whoever edits the page must change the number in the
  // head with it: a wrong one cuts the page short or makes it look unfinished.
  EXPECT_EQ(page.size(), 384U);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html><html><head><meta charset='utf-8'>"));
  EXPECT_NE(page.find("<h2>&#10003; \xC4\x90\xC4\x83ng nh\xE1\xBA\xADp th\xC3\xA0nh c\xC3\xB4ng!</h2>"),
            std::string_view::npos);
  EXPECT_TRUE(page.ends_with("<strong>Zelmor</strong>.</p></body></html>"));
}

// ---- The task on its real listener ---------------------------------------------------

// One finished sign-in as the web UI and the log saw it.
struct Outcome {
  std::vector<std::string> scripts;  // what windows were given, "label: script"
  std::vector<std::string> records;  // the task's log records
  std::size_t posted = 0;            // tasks the sign-in handed to the event loop
};

// A round has three steps: start() runs the command and returns its port, send() plays the browser
// that comes back from Google, and finish() waits for the report and runs what the task gave to
// the event loop. The scripts stay empty until finish() drains that queue, so checks on them
// belong after it.
class SignInTask : public ::testing::Test {
 protected:
  // The setup hook creates window "main". The test without a window calls build() again with no
  // hook.
  void SetUp() override { build(&app::setup_main_window); }

  void build(shell::SetupHook setup) {
    // The old program must be gone before a new one starts in the same folder, and before log_ is
    // replaced by a fresh log.
    app_.reset();
    log_ = std::make_shared<test_support::FakeBackendLog>();
    auto program = test_support::run_fake_program(log_, dir_.path(), setup);
    ASSERT_TRUE(program.ok()) << program.error();
    app_ = std::move(program).value();
    // The page of window "main" listens to both events (handlers 7 and 8).
    app_->events().listen("main", app::kGoogleAuthResultEvent, std::nullopt, 7);
    // The expected scripts carry handler 7 with id 1 and handler 8 with id 2, which is the order
    // of these two calls. Swapping them would change the texts in the tests.
    app_->events().listen("main", app::kGoogleAuthErrorEvent, std::nullopt, 8);
  }

  // Starts a sign-in through the command; the listener's port.
  std::uint16_t start() {
    // The captured log grows over the whole test. This mark lets finish() return only the records
    // of the current sign-in.
    records_before_ = captured_.records().size();
    const auto answer = app::open_google_auth(*app_);
    EXPECT_TRUE(answer.ok()) << answer.error();
    if (!answer) return 0;
    // The port is the text after the last space of the answer. A failed command has already been
    // reported and returned as port 0.
    return static_cast<std::uint16_t>(std::stoi(answer.value().substr(answer.value().rfind(' ') + 1)));
  }

  // Waits for the task's report, then runs what it handed to the event loop.
  Outcome finish() {
    Outcome outcome;
    // The log text alone is not enough: in later rounds a record from an earlier sign-in already
    // matches. What then makes this wait is the second condition, that the event and the
    // navigation have both been handed over.
    const bool reported = test_support::eventually([&] {
      const auto text = captured_.text();
      if (text.find("OAuth success for") == std::string::npos && text.find("OAuth error") == std::string::npos) {
        return false;
      }
      // The task adds to this list from the runtime's thread, so reading its size needs the lock
      // too.
      std::lock_guard lock(log_->posted_mutex);
      return log_->posted.size() >= 2;
    });
    EXPECT_TRUE(reported) << captured_.text();
    {
      std::lock_guard lock(log_->posted_mutex);
      // Counted before drain(), which runs the tasks and leaves the queue empty for the next
      // round.
      outcome.posted = log_->posted.size();
    }
    log_->drain();
    // Taking the scripts out leaves an empty list behind, so the next round of a looped test
    // starts from nothing.
    outcome.scripts = std::exchange(log_->scripts, {});
    // Read after drain(), so that whatever the handed-over steps log themselves is included.
    const auto all = captured_.records();
    outcome.records.assign(all.begin() + static_cast<std::ptrdiff_t>(records_before_), all.end());
    // The command's two records come first.
    if (outcome.records.size() >= 2 && outcome.records[0].find("Opening Google OAuth URL") != std::string::npos) {
      // With these two gone, the indexes used in the tests count from the task's own "Waiting for
      // OAuth callback..." record. A task started without the command has no such pair, and then
      // nothing is removed.
      outcome.records.erase(outcome.records.begin(), outcome.records.begin() + 2);
    }
    return outcome;
  }

  // Sends `request` to the listener and reads what comes back until it closes.
  static RawClient::Received send(std::uint16_t port, const std::string& request) {
    RawClient client(port);
    EXPECT_TRUE(client.connected());
    client.send(request);
    return client.read_to_close();
  }

  Json stand_in_requests() {
    const auto answer = test_http::request(google_.port(), "/_test/requests", "GET", "127.0.0.1");
    EXPECT_TRUE(answer.has_value());
    // Parsing runs with exceptions off: an unreadable body gives a discarded value instead of
    // throwing out of the helper.
    return answer ? Json::parse(answer->body, nullptr, false) : Json();
  }

  // The text goes through the production encoder, which has literal tests of its own. The "main: "
  // in front is the window label that the fake backend records.
  static std::string error_script(const std::string& text) {
    return "main: window.location.href = 'http://localhost:3001/desktop-auth#error=" + app::percent_encode(text) +
           "'; ";
  }
  static std::string error_event(const std::string& text) {
    return "main: (function(){var b=window.__PAVIX_IPC__;if(b)b.runCallback(8,{\"event\":\"google-auth-error\","
           "\"id\":2,\"payload\":" +
           Json(text).dump(-1, ' ', true) + "});})();";
  }

  test_support::GoogleStandIn google_;
  ScopedEnv token_{"PAVIX_GOOGLE_TOKEN_ENDPOINT", google_.base_url() + "/token"};
  ScopedEnv userinfo_{"PAVIX_GOOGLE_USERINFO_ENDPOINT", google_.base_url() + "/oauth2/v2/userinfo"};
  ScopedEnv authorization_{"PAVIX_GOOGLE_AUTH_ENDPOINT", google_.base_url() + "/o/oauth2/v2/auth"};
  ScopedEnv id_{app::kClientIdVariable, "1234-client.apps.googleusercontent.com"};
  // The plus sign is there on purpose: it has to reach the token request as %2B.
  ScopedEnv secret_{app::kClientSecretVariable, "GOCSPX-client-secret+1"};
  ScopedEnv base_{app::kFrontendUrlVariable, std::nullopt};
  CapturedLog captured_;
  std::size_t records_before_ = 0;
  test_support::ScratchDir dir_;
  std::shared_ptr<test_support::FakeBackendLog> log_;
  std::unique_ptr<shell::App> app_;
};

TEST_F(SignInTask, TheBrowsersRedirectFromGoogleEndsOnTheLandingPageWithTheTokens) {
  ASSERT_FALSE(google_.base_url().empty());
  const auto port = start();
  ASSERT_EQ(log_->opened_uris.size(), 1U);
  // The stand-in browser follows the account chooser's redirect.
  const std::string url = log_->opened_uris.front();
  const auto chooser = test_http::request(google_.port(), url.substr(google_.base_url().size()), "GET", "127.0.0.1");
  ASSERT_TRUE(chooser.has_value());
  ASSERT_EQ(chooser->status, 302);
  const std::string location = chooser->header("location").value_or("");
  const std::string own = app::redirect_uri_for(port);
  ASSERT_TRUE(location.starts_with(own + "?code=")) << location;
  // What follows the redirect address starts at the question mark, so the slash is added to make a
  // proper request target, "/?code=...".
  const auto got = send(port, "GET /" + location.substr(own.size()) +
                                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: stand-in\r\n\r\n");
  EXPECT_EQ(got.bytes, app::kSuccessReply);
  EXPECT_TRUE(got.closed);

  const auto outcome = finish();
  const auto seen = stand_in_requests();
  ASSERT_EQ(seen.at("token").size(), 1U);
  const auto& token = seen.at("token").at(0);
  EXPECT_EQ(token.at("verifierOk"), true) << "the verifier matches the challenge Google saw";
  EXPECT_EQ(token.at("contentType"), "application/x-www-form-urlencoded");
  // The code was decoded from the callback and is encoded again here, so its slash appears as %2F.
  // The port must be the one of the redirect address that was opened in the browser.
  const std::regex body(
      "code=4%2Fok-[0-9]+-[A-Za-z0-9_-]+&client_id=1234-client.apps.googleusercontent.com"
      "&client_secret=GOCSPX-client-secret%2B1&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
      std::to_string(port) + "&grant_type=authorization_code&code_verifier=[A-Za-z0-9_-]{86}");
  EXPECT_TRUE(std::regex_match(token.at("body").get<std::string>(), body)) << token.at("body");
  ASSERT_EQ(seen.at("userinfo").size(), 1U);
  const std::string bearer = seen.at("userinfo").at(0).at("authorization");
  ASSERT_TRUE(bearer.starts_with("Bearer ya29."));
  const std::string access = bearer.substr(7);

  const std::string id_token =
      R"({"sub":"104857600000000000001","email":"listener@example.com","email_verified":true,"name":"Test Listener","aud":"stand-in"})";
  ASSERT_EQ(outcome.scripts.size(), 2U);
  // The event comes before the navigation, since the navigation replaces the page whose handler is
  // to receive it.
  EXPECT_EQ(outcome.scripts[0],
            "main: (function(){var b=window.__PAVIX_IPC__;if(b)b.runCallback(7,{\"event\":\"google-auth-result\","
            "\"id\":1,\"payload\":{\"id_token\":" + Json(id_token).dump() + ",\"access_token\":\"" + access +
                "\",\"email\":\"listener@example.com\"}});})();");
  EXPECT_EQ(outcome.scripts[1], "main: window.location.href = 'http://localhost:3001/desktop-auth#id_token=" +
                                    app::percent_encode(id_token) + "&access_token=" + app::percent_encode(access) +
                                    "&email=listener%40example.com';");
  // The list is complete and in order, so an extra record would fail the test as well. Of the
  // callback line only the code is masked; the scope stays as it was received.
  EXPECT_EQ(outcome.records,
            (std::vector<std::string>{
                "info " + kPrefix + "Waiting for OAuth callback...",
                "info " + kPrefix + "Callback: GET /?code=***&scope=email%20profile%20openid%20https%3A%2F%2Fwww."
                                    "googleapis.com%2Fauth%2Fuserinfo.email&authuser=0&prompt=consent HTTP/1.1",
                "info " + kPrefix + "Exchanging code for tokens...",
                "info " + kPrefix + "OAuth success for: listener@example.com",
                "info " + kPrefix + "Navigating WKWebView to /desktop-auth (base=http://localhost:3001) for: "
                                    "listener@example.com",
            }));
  // Nothing secret in the log: not the code, the secret, the verifier or a token.
  const std::string records = captured_.text();
  // The code is searched for both decoded and encoded. The names code_verifier and email_verified
  // would betray a logged request body or ID token even if its values looked different.
  for (const std::string& secret : {std::string("4/ok-"), std::string("4%2Fok"), std::string("GOCSPX"), access,
                                    std::string("ya29"), std::string("code_verifier"), std::string("email_verified")}) {
    EXPECT_EQ(records.find(secret), std::string::npos) << secret;
  }
  EXPECT_FALSE(test_support::listening(port)) << "the listener is closed at the end";
}

TEST_F(SignInTask, EachCallbackRequestIsAnsweredAndJudgedByItsFirstLine) {
  struct Case {
    std::string name;
    std::string request;  // sent as it is; the connection's write side is shut after it
    bool reply;           // the success page, then close; else nothing, then close
    std::string error;    // the error text, or "" for a success
    std::string token_code_pair = "";  // the start of the token request's body
  };
  // A code decides over an error, in either order, and brings the page and a token request. An
  // empty code still counts as one, but a bare "code" does not, so there the error is reported. An
  // error that decodes to invalid UTF-8 is reported with an empty text. Where the request line
  // itself is quoted, its bad byte is replaced by U+FFFD.
  const std::vector<Case> cases = {
      {"encoded slash", "GET /?code=4%2Fabc&scope=email%20profile HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", true, "",
       "code=4%2Fabc&client_id="},
      {"denied", "GET /?error=access_denied HTTP/1.1\r\n\r\n", false, "Google OAuth denied: access_denied"},
      {"favicon", "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false,
       "No code in callback. Path: GET /favicon.ico HTTP/1.1"},
      {"nothing sent", "", false, "No code in callback. Path: "},
      {"empty code", "GET /?code=&scope=x HTTP/1.1\r\n\r\n", true, "", "code=&client_id="},
      {"plus kept", "GET /?error=a+b HTTP/1.1\r\n\r\n", false, "Google OAuth denied: a+b"},
      {"not hex", "GET /?error=%zz HTTP/1.1\r\n\r\n", false, "Google OAuth denied: %zz"},
      {"one digit", "GET /?error=%4 HTTP/1.1\r\n\r\n", false, "Google OAuth denied: %4"},
      {"not UTF-8", "GET /?error=%FF HTTP/1.1\r\n\r\n", false, "Google OAuth denied: "},
      {"errors then error", "GET /?errors=1&error=2 HTTP/1.1\r\n\r\n", false, "Google OAuth denied: 2"},
      {"repeated key", "GET /?error=1&error=2 HTTP/1.1\r\n\r\n", false, "Google OAuth denied: 1"},
      {"bare code key", "GET /?code&state=s&error=e HTTP/1.1\r\n\r\n", false, "Google OAuth denied: e"},
      {"error before code", "GET /?error=e&code=errnodesc1 HTTP/1.1\r\n\r\n", true, "Token exchange error: x" + kDash,
       "code=errnodesc1&"},
      {"code before error", "GET /?code=errnodesc2&error=e HTTP/1.1\r\n\r\n", true, "Token exchange error: x" + kDash,
       "code=errnodesc2&"},
      {"second question mark", "GET /?x=1?code=abc HTTP/1.1\r\n\r\n", false,
       "No code in callback. Path: GET /?x=1?code=abc HTTP/1.1"},
      {"no-break space", "GET\xC2\xA0/?code=nbsp HTTP/1.1\r\n\r\n", true, "", "code=nbsp&"},
      {"invalid UTF-8 line", "GET /\xFF HTTP/1.1\r\n\r\n", false, "No code in callback. Path: GET /\xEF\xBF\xBD HTTP/1.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto token_requests_before = stand_in_requests().at("token").size();
    const auto port = start();
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    client.send(c.request);
    // With nothing to send, the client just closes. It can then read nothing back, so the expected
    // result is filled in by hand on the next line.
    if (c.request.empty()) client.close();
    const auto got = c.request.empty() ? RawClient::Received{"", true} : client.read_to_close();
    EXPECT_TRUE(got.closed);
    EXPECT_EQ(got.bytes, c.reply ? std::string(app::kSuccessReply) : std::string());
    const auto outcome = finish();
    ASSERT_EQ(outcome.scripts.size(), 2U);
    if (c.error.empty()) {
      // Index 3 follows the records for waiting, the callback and the exchange.
      EXPECT_EQ(outcome.records.at(3), "info " + kPrefix + "OAuth success for: listener@example.com");
    } else {
      // A failure takes the same two steps as a success, first the event and then the landing
      // page, and both carry the same text.
      EXPECT_EQ(outcome.scripts[0], error_event(c.error));
      EXPECT_EQ(outcome.scripts[1], error_script(c.error));
      EXPECT_EQ(outcome.records.back(), "error " + kPrefix + "OAuth error: " + c.error);
    }
    const auto token = stand_in_requests().at("token");
    if (c.token_code_pair.empty()) {
      EXPECT_EQ(token.size(), token_requests_before) << "no token request";
    } else {
      ASSERT_EQ(token.size(), token_requests_before + 1);
      EXPECT_TRUE(token.back().at("body").get<std::string>().starts_with(c.token_code_pair)) << token.back();
    }
    if (c.request.empty()) {
      // The log names an empty line as "(empty)", while the error text leaves nothing after "Path:
      // ".
      EXPECT_EQ(outcome.records.at(1), "info " + kPrefix + "Callback: (empty)");
    }
    EXPECT_FALSE(test_support::listening(port));
  }
}

TEST_F(SignInTask, TokenAndUserInfoAnswersDecideTheOutcome) {
  struct Case {
    std::string code;
    std::string error;     // "" for a success
    std::string fragment;  // a success's fragment after "#", checked when given
  };
  // Reader errors get "Token parse failed: " in front, while the judged errors are passed on as
  // they are. In "symbols" the access token x+y/z== must become x%2By%2Fz%3D%3D in the fragment.
  const std::vector<Case> cases = {
      {"err400", "Token exchange error: invalid_grant" + kDash + "Bad Request", ""},
      {"errnodesc", "Token exchange error: x" + kDash, ""},
      {"errboth", "Token exchange error: server_error" + kDash, ""},
      {"noid", "No id_token in response", ""},
      {"noaccess", "No access_token in response", ""},
      {"dup", "Token parse failed: duplicate member `id_token`", ""},
      {"notjson", "Token parse failed: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error "
                  "while parsing value - invalid literal",
       ""},
      {"symbols", "", "id_token=a%2Bb%2Fc%3D&access_token=x%2By%2Fz%3D%3D&email=listener%40example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto port = start();
    const auto got = send(port, "GET /?code=" + c.code + " HTTP/1.1\r\n\r\n");
    // The browser tab therefore shows success even when the exchange fails afterwards. The failure
    // appears only in the app's window and in the log.
    EXPECT_EQ(got.bytes, app::kSuccessReply) << "the page comes before the exchange";
    const auto outcome = finish();
    ASSERT_EQ(outcome.scripts.size(), 2U);
    if (!c.error.empty()) {
      EXPECT_EQ(outcome.scripts[1], error_script(c.error));
      EXPECT_EQ(outcome.records.back(), "error " + kPrefix + "OAuth error: " + c.error);
    } else {
      EXPECT_EQ(outcome.scripts[1], "main: window.location.href = 'http://localhost:3001/desktop-auth#" + c.fragment + "';");
    }
  }
  // "symbols" is the last case, so the last user-info request is its own. In the header the token
  // goes out unencoded, unlike in the fragment.
  EXPECT_EQ(stand_in_requests().at("userinfo").back().at("authorization"), "Bearer x+y/z==");

  // Without an e-mail address (the stand-in's answer carries none) it is
  // still a success, with an empty address.
  ScopedEnv base(app::kFrontendUrlVariable, "");
  const auto port = start();
  send(port, "GET /?code=noemail HTTP/1.1\r\n\r\n");
  const auto outcome = finish();
  ASSERT_EQ(outcome.scripts.size(), 2U);
  EXPECT_TRUE(outcome.scripts[1].starts_with("main: window.location.href = '/desktop-auth#id_token=%7B")) << outcome.scripts[1];
  EXPECT_TRUE(outcome.scripts[1].ends_with("&email=';"));
  EXPECT_NE(outcome.scripts[0].find(",\"email\":\"\"}}"), std::string::npos);
  // The record ends with a space where the address would stand.
  EXPECT_EQ(outcome.records.back(), "info " + kPrefix + "Navigating WKWebView to /desktop-auth (base=) for: ");
}

TEST_F(SignInTask, WithoutWindowMainASuccessLogsOneErrorAndAFailureNothing) {
  // Without a setup hook no window "main" exists, although the two event listeners are still
  // registered under that label.
  build(nullptr);
  const auto port = start();
  send(port, "GET /?code=ok HTTP/1.1\r\n\r\n");
  auto outcome = finish();
  EXPECT_EQ(outcome.posted, 2U) << "the event is still sent";
  // Both tasks ran and neither found a window to give a script to.
  EXPECT_TRUE(outcome.scripts.empty());
  EXPECT_EQ(outcome.records.back(), "error " + kPrefix + "Could not get webview window 'main' for navigation");
  // The success record stands directly before the error, so no record claims a navigation that did
  // not happen.
  EXPECT_EQ(outcome.records.at(outcome.records.size() - 2), "info " + kPrefix + "OAuth success for: listener@example.com");

  const auto again = start();
  send(again, "GET /?error=access_denied HTTP/1.1\r\n\r\n");
  outcome = finish();
  EXPECT_EQ(outcome.posted, 2U);
  // The OAuth error stays the last record: on the failure path the missing window is not reported.
  EXPECT_EQ(outcome.records.back(), "error " + kPrefix + "OAuth error: Google OAuth denied: access_denied");
}

// ---- Bounds ------------------------------------------------------------------------

// A listener as the command hands it over: loopback, listening, non-blocking.
std::pair<shell::UniqueFd, std::uint16_t> loopback_listener() {
  // Both flags are set as the socket is created, so there is no moment in which a child process
  // could inherit it or a call on it could block.
  shell::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // Zeroed, so the port is 0 and the kernel picks a free one. getsockname() below writes the
  // chosen port back into the same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The order matters: the port is known only after bind(). If one of the three calls fails, the
  // result is an invalid descriptor with port 0, and fd closes the socket on return.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(fd.get(), 8) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return {shell::UniqueFd(), 0};
  }
  // The port is stored in network byte order and has to be turned round before it is used as a
  // number.
  return {std::move(fd), ntohs(address.sin_port)};
}

TEST_F(SignInTask, EveryWaitIsBoundedAndEndsWithItsTextAndAClosedPort) {
  struct Case {
    std::string name;
    std::string request;  // "-" connects nobody; "" connects and stays silent
    std::string error;
  };
  // Each case runs into a different limit: the wait for a connection, the wait for the request,
  // and the total time of the token request. The first text names 120 seconds although the
  // deadline here is 300 ms, so the number is fixed wording and not taken from the option.
  const std::vector<Case> cases = {
      {"no connection", "-", "OAuth timeout: browser did not complete login within 120 seconds"},
      {"silent client", "", "Connection timed out"},
      {"silent token endpoint", "GET /?code=silent HTTP/1.1\r\n\r\n",
       "Token request failed: Operation timed out after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These tasks start without start(), so the mark that finish() relies on has to be set here.
    records_before_ = captured_.records().size();
    auto [listener, port] = loopback_listener();
    ASSERT_TRUE(listener.valid());
    app::CallbackOptions options;
    options.accept_deadline = 300ms;
    options.read_deadline = 300ms;
    options.http.total = 1000ms;
    options.endpoints = app::google_endpoints();
    // The task is started directly because that is where the short deadlines can be passed. The
    // listener is moved in and belongs to the task from here on; the port stays behind for the
    // client and the last check.
    app::wait_for_google_callback(*app_, {std::move(listener), "id", "secret", app::redirect_uri_for(port), "v"},
                                  options);
    // Declared outside the branch so that the connection stays open while the task waits. A client
    // closed early would end the read before its deadline.
    std::optional<RawClient> client;
    if (c.request != "-") {
      client.emplace(port);
      client->send(c.request);
    }
    const auto outcome = finish();
    ASSERT_EQ(outcome.scripts.size(), 2U);
    // Compared as a beginning, since the transfer library goes on with the measured time, which
    // varies from run to run.
    EXPECT_TRUE(outcome.records.back().starts_with("error " + kPrefix + "OAuth error: " + c.error))
        << outcome.records.back();
    EXPECT_FALSE(test_support::listening(port));
    if (client) {
      // The task must also close the connection it accepted, not only its listener; otherwise the
      // silent client would wait on.
      EXPECT_TRUE(client->read_to_close(2s).closed);
    }
  }
}

TEST_F(SignInTask, QuittingWhileASignInWaitsEndsAtOnce) {
  // One waits for the browser, one for a silent token endpoint.
  const auto waiting = start();
  const auto exchanging = start();
  RawClient client(exchanging);
  client.send("GET /?code=silent HTTP/1.1\r\n\r\n");
  // Receiving the page shows that this task has read its code and has moved on towards the
  // exchange.
  EXPECT_EQ(client.read_to_close().bytes, app::kSuccessReply);
  // Quitting earlier could catch the task before its token request is out. One recorded request
  // means that it is now waiting for the silent answer.
  ASSERT_TRUE(test_support::eventually([&] { return stand_in_requests().at("token").size() == 1; }));

  const auto quit_started = std::chrono::steady_clock::now();
  // Destroying the program ends both tasks, one in its wait for a connection and one in the middle
  // of a transfer. The limits of the waits themselves are much longer than the second allowed
  // here.
  app_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - quit_started, 1s);
  EXPECT_FALSE(test_support::listening(waiting));
  EXPECT_FALSE(test_support::listening(exchanging));
  EXPECT_EQ(captured_.text().find("OAuth error"), std::string::npos) << "a dropped task reports nothing";
}

}  // namespace
