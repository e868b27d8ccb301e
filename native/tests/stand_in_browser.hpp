#pragma once
// A stand-in for the user's web browser in a window test's own XDG folders:
// a shell script registered as the default handler of http and https
// addresses (a .desktop file and mimeapps.list), so that the program's
// "open in the browser" reaches it and no real browser ever starts. The
// program must run with XDG_DATA_HOME=<base>/data and
// XDG_CONFIG_HOME=<base>/config.
#include <filesystem>
#include <fstream>
#include <string>

namespace test_support {

// Writes <base>/browser.sh with `body` (run by /bin/sh with the address as
// $1) and registers it; the script's path.
inline std::filesystem::path register_stand_in_browser(const std::filesystem::path& base, const std::string& body) {
  namespace fs = std::filesystem;
  const fs::path browser = base / "browser.sh";
  std::ofstream(browser) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(browser, fs::perms::owner_all);
  fs::create_directories(base / "data" / "applications");
  std::ofstream(base / "data" / "applications" / "pavix-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << browser.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
  fs::create_directories(base / "config");
  std::ofstream(base / "config" / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=pavix-test-browser.desktop\n"
         "x-scheme-handler/https=pavix-test-browser.desktop\n";
  return browser;
}

}  // namespace test_support
