/*
 * Writes log lines to a size-capped file and, if asked, to stdout, through spdlog loggers that
 * share one set of sinks. Logging::create opens the sinks, install makes the result the
 * process-wide one, and get hands out one cached logger per target under a mutex. Loggers obtained
 * before an install are not switched over, so callers that must follow it have to call get again.
 */
#include "shell/logging.hpp"

#include <cstdio>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace shell::logging {
namespace {

// Date, time, logger name (the target), level, then the text.
constexpr const char* kPattern = "[%Y-%m-%d][%H:%M:%S][%n][%l] %v";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// base_sink holds its mutex around sink_it_ and flush_, so file_ and size_ need no lock of their
// own.
class CappedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  CappedFileSink(std::filesystem::path path, std::size_t max_bytes)
      : path_(std::move(path)), max_bytes_(max_bytes) {
    std::error_code ec;
    const auto existing = std::filesystem::file_size(path_, ec);
    // A file within the cap is continued; a larger one, or one whose size cannot be read, starts
    // empty.
    if (!ec && existing <= max_bytes_) {
      file_.reset(std::fopen(path_.c_str(), "ab"));
      size_ = static_cast<std::size_t>(existing);
    } else {
      file_.reset(std::fopen(path_.c_str(), "wb"));
    }
  }

  [[nodiscard]] bool is_open() const { return file_ != nullptr; }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    if (!file_) return;
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    // A single message longer than the cap is cut to fit.
    std::size_t length = std::min(formatted.size(), max_bytes_);
    // With a cap of 100 and 90 bytes written, a 20-byte line empties the file and leaves size_ at
    // 20; the older lines are gone.
    if (size_ + length > max_bytes_) {
      file_.reset(std::fopen(path_.c_str(), "wb"));
      size_ = 0;
      // If reopening fails, file_ stays null and later messages are dropped.
      if (!file_) return;
    }
    length = std::fwrite(formatted.data(), 1, length, file_.get());
    size_ += length;
    std::fflush(file_.get());
  }

  void flush_() override {
    if (file_) std::fflush(file_.get());
  }

 private:
  std::filesystem::path path_;
  std::size_t max_bytes_;
  FilePtr file_;
  std::size_t size_ = 0;
};

// The installed facade and its loggers, cached per target.
struct Installed {
  std::mutex mutex;
  std::shared_ptr<Logging> logging;
  std::unordered_map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

Installed& installed() {
  static Installed state;
  return state;
}

}  // namespace

std::shared_ptr<spdlog::sinks::sink> make_capped_file_sink(const std::filesystem::path& file,
                                                           std::size_t max_bytes) {
  auto sink = std::make_shared<CappedFileSink>(file, max_bytes);
  if (!sink->is_open()) return nullptr;
  return sink;
}

Logging::Logging(std::vector<spdlog::sink_ptr> sinks, spdlog::level::level_enum level)
    : sinks_(std::move(sinks)), level_(level) {}

Result<std::shared_ptr<Logging>> Logging::create(const Options& options) {
  std::error_code ec;
  std::filesystem::create_directories(options.log_file.parent_path(), ec);
  if (ec) return fail("cannot create log directory " + options.log_file.parent_path().string() + ": " + ec.message());
  auto file_sink = make_capped_file_sink(options.log_file, options.max_file_bytes);
  if (!file_sink) return fail("cannot open log file " + options.log_file.string());
  std::vector<spdlog::sink_ptr> sinks;
  if (options.to_stdout) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
  sinks.push_back(std::move(file_sink));
  auto logging = std::make_shared<Logging>(std::move(sinks), options.level);
  for (auto& sink : logging->sinks_) {
    // A sink owns its formatter, so each gets a separate one.
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(kPattern));
    sink->set_level(options.level);
  }
  return logging;
}

std::shared_ptr<spdlog::logger> Logging::logger(std::string_view target) const {
  auto logger = std::make_shared<spdlog::logger>(std::string(target), sinks_.begin(), sinks_.end());
  logger->set_level(level_);
  return logger;
}

void install(std::shared_ptr<Logging> logging) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  state.logging = std::move(logging);
  // Cached loggers still write to the previous sinks; clearing them makes the next get build new
  // ones.
  state.loggers.clear();
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  auto& state = installed();
  std::lock_guard lock(state.mutex);
  if (!state.logging) {
    // Not cached, so the first get after an install returns a working logger.
    auto silent = std::make_shared<spdlog::logger>(std::string(target));
    silent->set_level(spdlog::level::off);
    return silent;
  }
  auto& slot = state.loggers[std::string(target)];
  if (!slot) slot = state.logging->logger(target);
  return slot;
}

}  // namespace shell::logging
