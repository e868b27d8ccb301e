// A release build (PAVIX_RELEASE, set by scripts/setup.sh for --real-hosts
// and scripts/release.sh) is refused at configure time unless the
// application's Google OAuth client is built in; other builds configure as
// before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_backend.hpp"
#include "process.hpp"

namespace {

using test_support::ScratchDir;
using test_support::shell_quote;

// Each row is one real CMake configure run, started through run_command and judged by its exit
// code. Either half of the client alone is refused, and with the release switch off neither half
// is needed.
TEST(ReleaseBuild, IsRefusedWithoutTheGoogleOAuthClient) {
  struct Case {
    std::string options;
    bool configures;
  };
  const std::vector<Case> cases = {
      {"-DPAVIX_RELEASE=ON", false},
      {"-DPAVIX_RELEASE=ON -DPAVIX_GOOGLE_OAUTH_CLIENT_ID=client.apps.example", false},
      {"-DPAVIX_RELEASE=ON -DPAVIX_GOOGLE_CLIENT_SECRET=s3cret-value", false},
      {"-DPAVIX_RELEASE=ON -DPAVIX_GOOGLE_OAUTH_CLIENT_ID=client.apps.example "
       "-DPAVIX_GOOGLE_CLIENT_SECRET=s3cret-value",
       true},
      {"-DPAVIX_RELEASE=OFF", true},
  };
  const std::string source = std::string(PAVIX_TESTS_DIR) + "/..";
  const std::string web_out = std::string(PAVIX_FIXTURES_DIR) + "/web-out";
  for (const auto& c : cases) {
    // A new build folder for each row matters because CMake caches -D values: in a shared folder
    // the client id of the second row would still be set when the third passes only the secret.
    ScratchDir build;
    const auto configured = test_support::run_command(
        "timeout 120 cmake -S " + shell_quote(source) + " -B " + shell_quote(build.path().string()) +
            " -DPAVIX_TESTS=OFF -DPAVIX_LOOPBACK_ENDPOINTS=OFF -DPAVIX_WEB_OUT=" + shell_quote(web_out) + " " +
            c.options,
        true);
    EXPECT_EQ(configured.exit_code == 0, c.configures) << c.options << "\n" << configured.out;
    if (c.configures) continue;
    // A run cut off by timeout also exits non-zero, so the refusal text has to be there too; it is
    // found because standard error is merged in.
    EXPECT_NE(configured.out.find("Release build refused: no Google OAuth client"), std::string::npos)
        << configured.out;
    EXPECT_EQ(configured.out.find("s3cret-value"), std::string::npos) << "the secret reached the output";
  }
}

}  // namespace
