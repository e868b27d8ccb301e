/*
 * Checks the start of the program: building the context on a thread of its own, the exits when a
 * stage fails, and the reading of launch options. Factories are handed to the code under test as
 * plain functions, so the observing one reports through globals that its test reads once the
 * thread's outcome is back. The death tests run the start in a child process, since it ends by
 * exiting.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/run.hpp"
#include "fake_backend.hpp"

// Declared outside the unnamed namespace: inside it, this would name a different function with
// internal linkage and the definition elsewhere would not be found.
shell::AssetRecord fixture_asset_record();

namespace {

// The defaults are values the test rejects (no stack, no name, on the main thread), so a factory
// that did not run cannot pass for one that ran correctly.
struct ThreadFacts {
  std::size_t stack_bytes = 0;
  std::string name;
  bool on_main_thread = true;
};
ThreadFacts g_thread_facts;
pthread_t g_main_thread;

shell::Result<shell::AppContext> observing_factory(shell::AssetRecord assets) {
  // pthread_getattr_np reports the attributes of the running thread, not the defaults for new
  // ones. It fills attr with resources that must be destroyed, and only when it succeeds.
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &g_thread_facts.stack_bytes);
    pthread_attr_destroy(&attr);
  }
  // Linux limits a thread name to 16 bytes with its terminator, so this buffer holds any name in
  // full.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  g_thread_facts.name = name;
  g_thread_facts.on_main_thread = pthread_equal(pthread_self(), g_main_thread) != 0;
  return app::build_app_context(assets);
}

// The line break in the message is deliberate: the death test below expects it to come out as a
// space, keeping the report on one line.
shell::Result<shell::AppContext> failing_factory(shell::AssetRecord) {
  return shell::fail("cannot parse \"1.0.x\"\nas a version");
}

TEST(Run, ContextIsBuiltOnItsOwnThreadWithAnEightMebibyteStack) {
  // Must be set before the thread starts, because the factory compares itself with it.
  g_main_thread = pthread_self();
  auto outcome = app::run_context_thread(&observing_factory, fixture_asset_record());
  // There are two results, one inside the other: the outer tells whether the thread could be run,
  // the inner is what the factory returned. A failing factory therefore still gives a good outer
  // result.
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  ASSERT_TRUE(outcome.value().ok()) << outcome.value().error();
  EXPECT_FALSE(g_thread_facts.on_main_thread);
  // The upper bound catches a thread that merely inherited a larger default, while leaving up to 1
  // MiB for rounding or additions by the system.
  EXPECT_GE(g_thread_facts.stack_bytes, 8U * 1024U * 1024U);
  EXPECT_LT(g_thread_facts.stack_bytes, 9U * 1024U * 1024U);
  EXPECT_EQ(g_thread_facts.name, app::kContextThreadName);
  EXPECT_EQ(outcome.value().value().config.identifier, "com.pavix.player");
}

TEST(Run, ContextFailureComesBackFromTheThread) {
  auto outcome = app::run_context_thread(&failing_factory, shell::AssetRecord{});
  ASSERT_TRUE(outcome.ok());
  ASSERT_FALSE(outcome.value().ok());
}

class RunDeathTest : public testing::Test {
 protected:
  // The threadsafe style starts the test binary anew for the child instead of only forking, which
  // matters here because the code under test starts threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exactly one line, with no window ever made: the child has no display, so
// reaching the application build would end with a different message.
TEST_F(RunDeathTest, ContextFailureExitsWith101AfterOneLineAndNoWindow) {
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        app::run_with(&failing_factory, shell::AssetRecord{}, app::LaunchOptions{});
      },
      testing::ExitedWithCode(101),
      "^context generator: the generated context failed during its creation: cannot parse \"1.0.x\" as a "
      "version\n$");
}

TEST_F(RunDeathTest, ApplicationBuildFailureStopsWithTheProgramsMessage) {
  // The child exits without unwinding, so its data folder lives in the build tree.
  const std::string data_home = PAVIX_BINARY_DIR "/run-test-data";
  // The real context entry succeeds with the fixture assets, so the child gets past the context
  // and fails for want of a display. The pattern has no anchors, as the rest of the message may
  // vary.
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
        app::run_with(&app::context_thread_entry, fixture_asset_record(), app::LaunchOptions{});
      },
      testing::ExitedWithCode(101), "error while running Pavix Music: ");
}

TEST(Run, LaunchOptions) {
  test_support::ScratchDir dir;
  const auto script = (dir.path() / "probe.js").string();
  std::ofstream(script) << "return 1;";
  const auto missing = (dir.path() / "missing.js").string();
  const auto self_test = "--self-test=" + script;
  const auto self_test_missing = "--self-test=" + missing;

  // The screenshot column is compared only in rows that expect a self-test; nullptr there means
  // that no screenshot path may be set.
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool has_self_test;
    const char* screenshot;
  };
  const Case cases[] = {
      {{"pavix-music"}, true, false, nullptr},
      {{"pavix-music", "--unrelated"}, true, false, nullptr},
      {{"pavix-music", self_test}, true, true, nullptr},
      {{"pavix-music", self_test, "--screenshot=/tmp/s.png"}, true, true, "/tmp/s.png"},
      {{"pavix-music", self_test_missing}, false, false, nullptr},
      {{"pavix-music", "--screenshot=/tmp/s.png"}, false, false, nullptr},
      {{"pavix-music", "--self-test"}, true, false, nullptr},
      {{"pavix-music", self_test, "--self-test-frame-src=http://127.0.0.1:42111"}, true, true, nullptr},
      {{"pavix-music", "--self-test-frame-src=http://127.0.0.1:42111"}, false, false, nullptr},
      // Only a loopback origin of the test's can be framed.
      {{"pavix-music", self_test, "--self-test-frame-src=https://evil.example"}, false, false, nullptr},
      {{"pavix-music", self_test, "--self-test-frame-src=http://127.0.0.1:42111/x"}, false, false, nullptr},
      {{"pavix-music", self_test, "--self-test-frame-src=http://127.0.0.1"}, false, false, nullptr},
      {{"pavix-music", self_test, "--self-test-timeout=90"}, true, true, nullptr},
      {{"pavix-music", self_test, "--self-test-timeout=0"}, false, false, nullptr},
      {{"pavix-music", self_test, "--self-test-timeout=9x"}, false, false, nullptr},
  };
  for (const Case& c : cases) {
    // These pointers borrow from the strings in c.args, which outlive the parse call.
    std::vector<const char*> argv;
    for (const auto& arg : c.args) argv.push_back(arg.c_str());
    auto options = app::parse_launch_options(argv);
    ASSERT_EQ(options.ok(), c.ok) << c.args.back();
    if (!options.ok()) continue;
    EXPECT_EQ(options.value().self_test.has_value(), c.has_self_test) << c.args.back();
    if (!c.has_self_test) continue;
    EXPECT_EQ(options.value().self_test->script, "return 1;");
    // The table has no column for the time-out: 90 s is expected when the last argument asks for
    // it, and the default of 40 s otherwise.
    const bool long_run = c.args.back() == "--self-test-timeout=90";
    EXPECT_EQ(options.value().self_test->timeout, std::chrono::seconds(long_run ? 90 : 40));
    EXPECT_EQ(options.value().self_test->screenshot.has_value(), c.screenshot != nullptr);
    if (c.screenshot != nullptr) {
      EXPECT_EQ(options.value().self_test->screenshot->string(), c.screenshot);
    }
  }
}

}  // namespace
