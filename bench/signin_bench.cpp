// Sign-in callback latency on loopback: for 20 sign-ins against
// tests/fakes/google.mjs, the time from connecting to the callback listener
// to (a) the whole success page received and (b) the landing-page navigation
// handed to window "main". Prints the medians in milliseconds.
//
//   cmake --build build/native-test --target pavix-signin-bench && build/native-test/pavix-signin-bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app_context.hpp"
#include "app/google_auth.hpp"
#include "app/invoke_handler.hpp"
#include "app/main_window.hpp"
#include "fake_backend.hpp"
#include "google_support.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"

shell::AssetRecord fixture_asset_record();

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 20;

// Sorts its own copy and averages the two middle values: for 20 runs those at indexes 9 and 10. It
// needs an even count of at least two, so a changed kRuns must stay even.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  test_support::GoogleStandIn google;
  if (google.base_url().empty()) {
    std::fprintf(stderr, "the Google stand-in did not start\n");
    return 1;
  }
  // The endpoints are read from the environment at each sign-in, so these must be set before the
  // loop and outlive it. A plain-http loopback address is taken only in builds that allow it;
  // otherwise the sign-in keeps Google's own.
  test_support::ScopedEnv token("PAVIX_GOOGLE_TOKEN_ENDPOINT", google.base_url() + "/token");
  test_support::ScopedEnv userinfo("PAVIX_GOOGLE_USERINFO_ENDPOINT", google.base_url() + "/oauth2/v2/userinfo");
  test_support::ScopedEnv id(app::kClientIdVariable, "bench-client");
  test_support::ScopedEnv secret(app::kClientSecretVariable, "bench-secret");
  test_support::ScratchDir dir;
  auto log = std::make_shared<test_support::FakeBackendLog>();
  auto context = app::build_app_context(fixture_asset_record());
  if (!context) return 1;
  auto built = shell::Builder()
                   .setup(&app::setup_main_window)
                   .invoke_handler(&app::invoke_handler)
                   .build(std::move(context).value(), std::make_unique<test_support::FakeBackend>(log, dir.path()));
  if (!built) return 1;
  auto app = std::move(built).value();
  app->run();

  std::vector<double> to_reply;
  std::vector<double> to_navigation;
  for (int i = 0; i < kRuns; ++i) {
    auto answer = app::open_google_auth(*app);
    if (!answer) return 1;
    // The answer ends in the port, so the text after the last space is parsed: "listening on port
    // 40123" gives 40123.
    const auto port = static_cast<std::uint16_t>(std::stoi(answer.value().substr(answer.value().rfind(' ') + 1)));
    // Scripts of the run before must go, or its navigation would satisfy the wait below at once.
    log->scripts.clear();
    const auto start = Clock::now();
    test_support::RawClient client(port);
    client.send("GET /?code=bench HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const auto got = client.read_to_close();
    // Taken before the wait below, so the reply time holds none of the draining.
    const auto replied = Clock::now();
    // A reply under 384 bytes ends the bench with 1, so a short answer never enters the medians.
    if (got.bytes.size() < 384) return 1;
    // This thread plays the event loop: it runs what the task posts.
    const bool navigated = test_support::eventually(
        [&] {
          log->drain();
          return std::any_of(log->scripts.begin(), log->scripts.end(),
                             [](const std::string& s) { return s.starts_with("main: window.location.href"); });
        },
        std::chrono::seconds(10));
    if (!navigated) return 1;
    to_reply.push_back(ms(replied - start));
    // Read after the wait returns, so this figure includes running the posted work and any delay
    // between checks.
    to_navigation.push_back(ms(Clock::now() - start));
  }
  std::printf("sign-in callback, median of %d loopback runs (ms):\n", kRuns);
  std::printf("  connect -> success page received:   %.2f\n", median(to_reply));
  std::printf("  connect -> landing navigation given: %.2f\n", median(to_navigation));
  return 0;
}
