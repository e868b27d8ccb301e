// pavix-serve [--port N]: serves the embedded web UI on 127.0.0.1 exactly as
// the shell's local server does (same answer, same policy), for browser tests
// and benchmarks. Prints its base URL as the first line, runs until SIGINT or
// SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content_security_policy.hpp"
#include "shell/server/assets.hpp"
#include "shell/server/local_server.hpp"

shell::AssetRecord embedded_asset_record();

int main(int argc, char** argv) {
  long port = 3001;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) port = -1;
    } else {
      port = -1;
    }
    if (port < 0) {
      std::fprintf(stderr, "usage: pavix-serve [--port N]\n");
      return 2;
    }
  }

  // Wait for the stop signals here; the server's threads inherit the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  const shell::Assets assets(embedded_asset_record());
  shell::LocalServer server(assets, std::string(app_config::kContentSecurityPolicy));
  const shell::Status started = server.start(static_cast<std::uint16_t>(port));
  if (!started) {
    std::fprintf(stderr, "pavix-serve: %s\n", started.error().c_str());
    return 1;
  }
  std::printf("http://127.0.0.1:%u/\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  server.stop();
  return 0;
}
