#pragma once
// The logging plugin: standard output and a size-capped file in the
// application's log directory, at the level its builder was given.
#include <memory>
#include <string>

#include "shell/logging.hpp"
#include "shell/plugins/plugin.hpp"

namespace shell {

class LogPlugin final : public Plugin {
 public:
  class Builder {
   public:
    // Starts at the most verbose level.
    Builder& level(spdlog::level::level_enum level);
    Builder& max_file_size(std::size_t bytes);
    [[nodiscard]] std::unique_ptr<LogPlugin> build() const;

   private:
    spdlog::level::level_enum level_ = spdlog::level::trace;
    std::size_t max_file_bytes_ = logging::kMaxLogFileBytes;
  };

  [[nodiscard]] std::string_view name() const override { return "log"; }
  // Opens "<log dir>/<product name>.log" and installs the facade.
  Status initialize(App& app) override;

  [[nodiscard]] spdlog::level::level_enum level() const { return level_; }
  [[nodiscard]] std::size_t max_file_size() const { return max_file_bytes_; }

 private:
  LogPlugin(spdlog::level::level_enum level, std::size_t max_file_bytes)
      : level_(level), max_file_bytes_(max_file_bytes) {}
  spdlog::level::level_enum level_;
  std::size_t max_file_bytes_;
};

}  // namespace shell
