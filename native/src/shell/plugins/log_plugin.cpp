/*
 * Collects a log level and a file size cap in a builder, then on initialising creates the log
 * set-up from them and installs it process-wide.
 */
#include "shell/plugins/log_plugin.hpp"

#include "shell/app.hpp"

namespace shell {

LogPlugin::Builder& LogPlugin::Builder::level(spdlog::level::level_enum level) {
  level_ = level;
  return *this;
}

LogPlugin::Builder& LogPlugin::Builder::max_file_size(std::size_t bytes) {
  max_file_bytes_ = bytes;
  return *this;
}

std::unique_ptr<LogPlugin> LogPlugin::Builder::build() const {
  return std::unique_ptr<LogPlugin>(new LogPlugin(level_, max_file_bytes_));
}

Status LogPlugin::initialize(App& app) {
  logging::Options options;
  options.level = level_;
  options.max_file_bytes = max_file_bytes_;
  options.log_file = app.log_dir() / (app.context().config.product_name + ".log");
  auto created = logging::Logging::create(options);
  // Installing comes only after creation succeeded, so a failure here leaves the current facade as
  // it was.
  if (!created) return fail(created.error());
  logging::install(std::move(created).value());
  return Unit{};
}

}  // namespace shell
