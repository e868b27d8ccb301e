#pragma once
// The logging facade of the shell: one set of sinks (standard output and a
// size-capped log file) shared by named loggers, one per reporting module.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/common.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include "shell/result.hpp"

namespace shell::logging {

inline constexpr std::size_t kMaxLogFileBytes = 40'000;

struct Options {
  spdlog::level::level_enum level = spdlog::level::trace;
  std::filesystem::path log_file;
  std::size_t max_file_bytes = kMaxLogFileBytes;
  bool to_stdout = true;
};

// A file sink that never lets its file grow past `max_bytes`: when a record
// would not fit, the file starts over empty; a single record longer than the
// cap is cut to it.
std::shared_ptr<spdlog::sinks::sink> make_capped_file_sink(const std::filesystem::path& file,
                                                           std::size_t max_bytes);

// The sinks of one logging set-up, with the level applied to each logger made
// from it.
class Logging {
 public:
  static Result<std::shared_ptr<Logging>> create(const Options& options);
  Logging(std::vector<spdlog::sink_ptr> sinks, spdlog::level::level_enum level);

  // A logger that reports under `target` ("zelmor_music_lib::google_auth").
  [[nodiscard]] std::shared_ptr<spdlog::logger> logger(std::string_view target) const;
  [[nodiscard]] spdlog::level::level_enum level() const { return level_; }

 private:
  std::vector<spdlog::sink_ptr> sinks_;
  spdlog::level::level_enum level_;
};

// Makes `logging` the process-wide facade used by `get`.
void install(std::shared_ptr<Logging> logging);

// The installed facade's logger for `target`; a logger that drops every
// record when no logging is installed.
std::shared_ptr<spdlog::logger> get(std::string_view target);

}  // namespace shell::logging
