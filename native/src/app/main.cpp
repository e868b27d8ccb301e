// The executable's entry: all of start-up happens in `run`.
#include <cstdio>
#include <cstdlib>
#include <span>

#include "app/app_context.hpp"
#include "app/run.hpp"

// The embedded web UI, generated at build time.
shell::AssetRecord embedded_asset_record();

namespace app {

[[noreturn]] void run(const LaunchOptions& options) {
  run_with(&context_thread_entry, embedded_asset_record(), options);
}

[[noreturn]] void bin_main(std::span<const char* const> args) {
  auto options = parse_launch_options(args);
  if (!options) {
    std::fprintf(stderr, "%s\n", options.error().c_str());
    std::exit(2);
  }
  run(options.value());
}

}  // namespace app

int main(int argc, char** argv) {
  app::bin_main(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
}
