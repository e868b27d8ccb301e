/*
 * Checks the shell's logging through real files in scratch folders and through captured stdout.
 * Some tests build the whole logging object from options, others wrap just the capped file sink in
 * a bare spdlog logger, and one goes through the process-wide facade. They read the log file back
 * while its sink is still alive, so a record has to be on disk by then. Since the installed facade
 * outlives a single test, the test that uses it clears it before and after.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "files.hpp"
#include "fake_backend.hpp"
#include "shell/logging.hpp"

namespace {

using test_support::ScratchDir;
namespace logging = shell::logging;

using test_support::read_file;

TEST(ShellLogging, RecordsBelowInfoAreDroppedOthersReachStdoutAndFile) {
  ScratchDir dir;
  logging::Options options;
  options.level = spdlog::level::info;
  // Nothing here makes the "logs" folder, so create has to make it; the space in the file name
  // must survive too.
  options.log_file = dir.path() / "logs" / "Pavix Music.log";
  auto created = logging::Logging::create(options);
  ASSERT_TRUE(created.ok()) << created.error();
  auto logger = created.value()->logger("zelmor_music_lib::google_auth");

  struct Case {
    spdlog::level::level_enum level;
    const char* marker;
    bool written;
  };
  const Case cases[] = {
      {spdlog::level::trace, "trace-marker", false}, {spdlog::level::debug, "debug-marker", false},
      {spdlog::level::info, "info-marker", true},    {spdlog::level::warn, "warn-marker", true},
      {spdlog::level::err, "error-marker", true},
  };
  testing::internal::CaptureStdout();
  for (const Case& c : cases) logger->log(c.level, c.marker);
  logger->flush();
  // Empties the C stdio buffer before the capture ends, or records still held there would be
  // missing from the captured text.
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string file = read_file(options.log_file);

  for (const Case& c : cases) {
    // Comparing with the flag checks both directions: "debug-marker" must be absent just as
    // "info-marker" must be present.
    EXPECT_EQ(out.find(c.marker) != std::string::npos, c.written) << c.marker << " on stdout:\n" << out;
    EXPECT_EQ(file.find(c.marker) != std::string::npos, c.written) << c.marker << " in file:\n" << file;
  }
  // Each record names its reporting module.
  EXPECT_NE(file.find("[zelmor_music_lib::google_auth][info] info-marker"), std::string::npos) << file;
}

TEST(ShellLogging, FileNeverExceedsItsCap) {
  ScratchDir dir;
  const auto path = dir.path() / "capped.log";
  auto sink = logging::make_capped_file_sink(path, logging::kMaxLogFileBytes);
  ASSERT_NE(sink, nullptr);
  spdlog::logger logger("cap", sink);
  logger.set_level(spdlog::level::info);

  std::uintmax_t largest = 0;
  for (int i = 0; i < 2000; ++i) {
    // The messages run from 13 to 109 characters, 120,890 in total before any prefix, so record
    // ends fall at varying distances from the cap.
    logger.info("record {:05} {}", i, std::string(static_cast<std::size_t>(i % 97), 'x'));
    // Measured after every record with no flush, because a brief overshoot would be gone once the
    // file starts over.
    largest = std::max(largest, std::filesystem::file_size(path));
  }
  EXPECT_LE(largest, logging::kMaxLogFileBytes);
  // The 200 bytes leave room for one longest record, 109 characters plus its prefix and line end,
  // that no longer fitted.
  EXPECT_GT(largest, logging::kMaxLogFileBytes - 200);  // it did fill up before starting over
  EXPECT_NE(read_file(path).find("record 01999"), std::string::npos) << "the newest record is kept";

  // One record larger than the whole cap is cut to it.
  logger.info(std::string(100'000, 'y'));
  EXPECT_LE(std::filesystem::file_size(path), logging::kMaxLogFileBytes);
}

TEST(ShellLogging, OversizedExistingFileStartsOver) {
  ScratchDir dir;
  const auto path = dir.path() / "old.log";
  // The temporary stream closes at the end of this statement, so all 50,000 bytes are on disk
  // before the sink opens the file.
  std::ofstream(path) << std::string(50'000, 'o');
  auto sink = logging::make_capped_file_sink(path, logging::kMaxLogFileBytes);
  ASSERT_NE(sink, nullptr);
  spdlog::logger logger("old", sink);
  logger.info("fresh");
  const std::string file = read_file(path);
  EXPECT_LE(file.size(), logging::kMaxLogFileBytes);
  // Looks for eleven in a row, since the logger's name "old" may put a single "o" into the new
  // record.
  EXPECT_EQ(file.find('o' + std::string(10, 'o')), std::string::npos);
  EXPECT_NE(file.find("fresh"), std::string::npos);
}

TEST(ShellLogging, FacadeIsSilentUntilInstalledThenSharesTheSinks) {
  ScratchDir dir;
  logging::install(nullptr);
  testing::internal::CaptureStdout();
  logging::get("zelmor_music_lib::google_auth")->error("before-install");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("before-install"), std::string::npos);

  logging::Options options;
  options.level = spdlog::level::info;
  options.log_file = dir.path() / "facade.log";
  options.to_stdout = false;
  auto created = logging::Logging::create(options);
  ASSERT_TRUE(created.ok()) << created.error();
  logging::install(created.value());
  logging::get("a::b")->info("through-facade");
  logging::get("a::b")->debug("too-verbose");
  // Detaches the facade so that later tests don't log into this scratch folder.
  logging::install(nullptr);
  const std::string file = read_file(options.log_file);
  EXPECT_NE(file.find("[a::b][info] through-facade"), std::string::npos) << file;
  EXPECT_EQ(file.find("too-verbose"), std::string::npos);
}

TEST(ShellLogging, UnwritableLogDirectoryIsAnError) {
  ScratchDir dir;
  std::ofstream(dir.path() / "file") << "x";
  logging::Options options;
  // A regular file stands where a folder is needed, so creating "logs" fails even for root, whom
  // permission bits would not stop.
  options.log_file = dir.path() / "file" / "logs" / "x.log";
  EXPECT_FALSE(logging::Logging::create(options).ok());
}

}  // namespace
