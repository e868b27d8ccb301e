// Sign-in round trip in the real window: window "main" in a virtual X server
// runs app/signin_selftest.js, whose call of open_google_auth opens the
// system's browser. That browser is a stand-in of the run's own XDG folders
// (curl, bounded): it follows the stand-in Google's redirect
// (tests/fakes/google.mjs) to the program's loopback callback. The program
// exchanges the code, tells the page, and moves the window to the landing
// page with the tokens or the error in its fragment.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "files.hpp"
#include "app/oauth_text.hpp"
#include "fake_backend.hpp"
#include "google_support.hpp"
#include "port_lock.hpp"
#include "process.hpp"
#include "stand_in_browser.hpp"
#include "window_run.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::ScratchDir;
using test_support::shell_quote;

constexpr const char* kFrontend = "http://localhost:3001";

using test_support::read_file;

// Every file under `folder`, joined (the program's log folder).
std::string read_all_under(const fs::path& folder) {
  std::string all;
  std::error_code error;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file()) all += read_file(entry.path());
  }
  return all;
}

std::string random_hex(std::size_t bytes) {
  std::random_device device;
  std::string text;
  constexpr const char* kDigits = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes; ++i) {
    const unsigned value = device() & 0xffU;
    text += kDigits[value >> 4U];
    text += kDigits[value & 0xfU];
  }
  return text;
}

// A member of an application/x-www-form-urlencoded body, decoded.
std::string form_value(const std::string& body, const std::string& key) {
  const auto start = ("&" + body).find("&" + key + "=");
  if (start == std::string::npos) return "";
  const auto from = start + key.size() + 1;
  std::string raw = body.substr(from, body.find('&', from) - from);
  for (char& c : raw) {
    if (c == '+') c = ' ';
  }
  return app::percent_decode(raw).value_or(raw);
}

struct RoundTrip {
  std::string out;            // the program's whole output
  json report;                // its SELFTEST line
  std::string report_line;
  std::string log;            // the program's log files
  std::string browser_body;   // what the stand-in browser was answered
  std::string browser_status; // its "HTTP-status curl-exit" line
  json google;                // what the stand-in Google saw
  std::string secret;         // the client secret the program was given
};

// One run of the program against a fresh stand-in Google; `next_authorization`
// (a query such as "error=access_denied") sets what its redirect carries.
RoundTrip round_trip(const fs::path& base, const std::string& next_authorization) {
  RoundTrip trip;
  test_support::GoogleStandIn google;
  if (google.base_url().empty()) {
    trip.out = "the stand-in Google did not start";
    return trip;
  }
  if (!next_authorization.empty()) {
    test_support::run_command("curl -sS --noproxy '*' --max-time 10 " +
                              shell_quote(google.base_url() + "/_test/next-authorization?" + next_authorization));
  }

  // The browser: the body it is answered, then its status, written whole.
  const fs::path body = base / "browser-body";
  const fs::path status = base / "browser-status";
  test_support::register_stand_in_browser(
      base, "code=$(curl -sS --noproxy '*' --max-time 20 -L -o " + shell_quote(body.string()) +
                " -w '%{http_code}' \"$1\" 2>/dev/null); printf '%s %s\\n' \"$code\" $? > " +
                shell_quote((base / "status.part").string()) + "; mv " + shell_quote((base / "status.part").string()) +
                " " + shell_quote(status.string()));

  trip.secret = "window-test-secret-" + random_hex(16);
  const std::string tests = PAVIX_TESTS_DIR;
  const std::string command =
      "env -u DESKTOP_FRONTEND_URL HOME=" + shell_quote((base / "home").string()) +
      " XDG_DATA_HOME=" + shell_quote((base / "data").string()) +
      " XDG_CACHE_HOME=" + shell_quote((base / "cache").string()) +
      " XDG_CONFIG_HOME=" + shell_quote((base / "config").string()) +
      " GOOGLE_OAUTH_CLIENT_ID=pavix-window-test.apps.googleusercontent.com GOOGLE_CLIENT_SECRET=" +
      shell_quote(trip.secret) + " PAVIX_GOOGLE_AUTH_ENDPOINT=" + shell_quote(google.base_url() + "/o/oauth2/v2/auth") +
      " PAVIX_GOOGLE_TOKEN_ENDPOINT=" + shell_quote(google.base_url() + "/token") +
      " PAVIX_GOOGLE_USERINFO_ENDPOINT=" + shell_quote(google.base_url() + "/oauth2/v2/userinfo") +
      " LSAN_OPTIONS=suppressions=" + shell_quote(tests + "/app/lsan.supp") +
      " NO_AT_BRIDGE=1 timeout 100 " + test_support::xvfb_run() + " -s '-screen 0 1280x1024x24' " +
      shell_quote(std::string(PAVIX_BINARY_DIR) + "/pavix-music") + " --self-test=" +
      shell_quote(tests + "/app/signin_selftest.js") + " --self-test-timeout=60 --screenshot=" +
      shell_quote((base / "landing.png").string());
  trip.out = test_support::run_command(command, true).out;
  const auto start = trip.out.find("SELFTEST ");
  if (start != std::string::npos) {
    trip.report_line = trip.out.substr(start, trip.out.find('\n', start) - start);
    trip.report = json::parse(trip.report_line.substr(9), nullptr, false);
  }
  trip.log = read_all_under(base / "data");

  // The browser ends within its own time limit.
  for (int i = 0; i < 250 && !fs::exists(status); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  trip.browser_status = read_file(status);
  trip.browser_body = read_file(body);
  trip.google = json::parse(
      test_support::run_command("curl -sS --noproxy '*' --max-time 10 " + shell_quote(google.base_url() + "/_test/requests"))
          .out,
      nullptr, false);

  // A copy of the landing page for looking at, when asked for.
  if (const char* keep = std::getenv("PAVIX_KEEP_SIGNIN_SCREENSHOTS")) {
    std::error_code ignored;
    fs::copy_file(base / "landing.png",
                  fs::path(keep) / (next_authorization.empty() ? "signin-landing.png" : "signin-error-landing.png"),
                  fs::copy_options::overwrite_existing, ignored);
  }
  return trip;
}

// No value of `secrets` appears in `text`: neither as it is, nor
// percent-encoded, nor escaped as in a JSON text.
::testing::AssertionResult holds_none(const std::string& text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) return ::testing::AssertionFailure() << "an empty value to look for";
    const std::string escaped = json(secret).dump();
    for (const std::string& form : {secret, app::percent_encode(secret), escaped.substr(1, escaped.size() - 2)}) {
      if (text.find(form) != std::string::npos) return ::testing::AssertionFailure() << "holds " << form;
    }
  }
  return ::testing::AssertionSuccess();
}

class SignInWindowSelfTest : public window_run::WindowTest {};

TEST_F(SignInWindowSelfTest, TheBrowsersRoundTripLandsWindowMainOnTheLandingPageWithTheTokens) {
  const RoundTrip trip = round_trip(base_, "");
  ASSERT_TRUE(trip.report.is_object()) << trip.out;
  ASSERT_EQ(trip.report.value("ok", false), true) << trip.report.dump(2);
  const json& page = trip.report.at("result");
  EXPECT_EQ(page.at("opened").value("ok", false), true) << page.dump(2);

  // The page heard the result, its members in order.
  ASSERT_EQ(page.value("event", ""), "google-auth-result") << page.dump(2);
  EXPECT_EQ(page.at("keys"), json({"id_token", "access_token", "email"})) << page.dump(2);
  const json& result = page.at("payload");
  const std::string id_token = result.value("id_token", "");
  const std::string access_token = result.value("access_token", "");
  EXPECT_EQ(result.value("email", ""), "listener@example.com");
  ASSERT_FALSE(id_token.empty());
  ASSERT_FALSE(access_token.empty());

  // The stand-in Google saw one exchange with the verifier of its challenge and
  // the secret the program was given, and the bearer of the tokens it issued.
  ASSERT_TRUE(trip.google.is_object()) << trip.google.dump();
  ASSERT_EQ(trip.google.at("token").size(), 1U) << trip.google.dump(2);
  const json& exchange = trip.google.at("token").at(0);
  EXPECT_EQ(exchange.at("verifierOk"), true) << exchange.dump();
  const std::string form = exchange.value("body", "");
  EXPECT_EQ(form_value(form, "client_secret"), trip.secret) << form;
  EXPECT_EQ(trip.google.at("userinfo").at(0).value("authorization", ""), "Bearer " + access_token);

  // The browser got the success page: 384 bytes.
  EXPECT_EQ(trip.browser_status, "200 0\n");
  EXPECT_EQ(trip.browser_body.size(), 384U) << trip.browser_body;

  // Window "main" landed on the landing page with the tokens, which then left
  // the address bar there.
  EXPECT_EQ(trip.report.value("landed", ""), std::string(kFrontend) + "/desktop-auth#id_token=" +
                                                 app::percent_encode(id_token) +
                                                 "&access_token=" + app::percent_encode(access_token) +
                                                 "&email=listener%40example.com")
      << trip.report.dump(2);
  EXPECT_EQ(trip.report.at("landing").value("href", ""), std::string(kFrontend) + "/desktop-auth")
      << trip.report.dump(2);
  EXPECT_TRUE(fs::is_regular_file(base_ / "landing.png"));

  // The log tells the story and holds no secret: not the client secret, the
  // code, the verifier or either token.
  for (const std::string& record :
       {std::string("Opening Google OAuth URL (port="), std::string("Waiting for OAuth callback..."),
        std::string("Callback: GET /?code="), std::string("Exchanging code for tokens..."),
        std::string("OAuth success for: listener@example.com"),
        std::string("Navigating WKWebView to /desktop-auth (base=http://localhost:3001) for: listener@example.com")}) {
    EXPECT_NE(trip.log.find(record), std::string::npos) << record << "\n" << trip.log;
  }
  const std::string code = form_value(form, "code");
  const std::string verifier = form_value(form, "code_verifier");
  EXPECT_TRUE(holds_none(trip.log, {trip.secret, code, verifier, id_token, access_token})) << trip.log;
  // Nor does anything else the program printed, apart from the report of the
  // page's own findings.
  std::string printed = trip.out;
  printed.erase(printed.find(trip.report_line), trip.report_line.size());
  EXPECT_TRUE(holds_none(printed, {trip.secret, code, verifier, id_token, access_token})) << printed;
  EXPECT_TRUE(holds_none(trip.report_line, {trip.secret, code, verifier}));
}

TEST_F(SignInWindowSelfTest, AnAuthorizationErrorLandsWindowMainOnTheLandingPageWithTheError) {
  const RoundTrip trip = round_trip(base_, "error=access_denied");
  ASSERT_TRUE(trip.report.is_object()) << trip.out;
  ASSERT_EQ(trip.report.value("ok", false), true) << trip.report.dump(2);
  const json& page = trip.report.at("result");

  EXPECT_EQ(page.value("event", ""), "google-auth-error") << page.dump(2);
  EXPECT_EQ(page.at("payload"), "Google OAuth denied: access_denied") << page.dump(2);
  // No exchange, and after the redirect the browser got no answer at all (curl: empty reply).
  ASSERT_TRUE(trip.google.is_object()) << trip.google.dump();
  EXPECT_TRUE(trip.google.at("token").empty()) << trip.google.dump(2);
  EXPECT_EQ(trip.browser_status, "302 52\n");
  EXPECT_EQ(trip.report.value("landed", ""),
            std::string(kFrontend) + "/desktop-auth#error=Google%20OAuth%20denied%3A%20access_denied")
      << trip.report.dump(2);
  // The landing page shows the error.
  EXPECT_NE(trip.report.at("landing").value("text", "").find("Google OAuth denied: access_denied"), std::string::npos)
      << trip.report.dump(2);
  EXPECT_NE(trip.log.find("OAuth error: Google OAuth denied: access_denied"), std::string::npos) << trip.log;
  EXPECT_TRUE(holds_none(trip.out + trip.log, {trip.secret}));
}

}  // namespace
