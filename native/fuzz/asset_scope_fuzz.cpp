// Fuzzes the asset protocol's path handling with arbitrary request targets
// against a small scope holding files, links out of it and a sibling folder
// that shares its name's prefix. Any file it admits must lie in the scope.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "shell/server/asset_scope.hpp"
#include "shell/utf8.hpp"

namespace {
namespace fs = std::filesystem;

struct Fixture {
  fs::path root;
  shell::AssetScope scope;
  fs::path outside;

  Fixture() {
    char pattern[] = "/tmp/pavix-asset-fuzz-XXXXXX";
    root = fs::path(::mkdtemp(pattern));
    fs::create_directories(root / "home/user/sub");
    fs::create_directories(root / "home/userX");
    std::ofstream(root / "home/user/a.mp3") << "a";
    std::ofstream(root / "home/user/sub/b.ogg") << "b";
    std::ofstream(root / "home/userX/c.mp3") << "c";
    std::ofstream(root / "secret") << "s";
    fs::create_symlink(root / "secret", root / "home/user/out.mp3");
    fs::create_symlink(root / "home/userX", root / "home/user/sibling");
    fs::create_symlink(root / "home/user/a.mp3", root / "home/user/in.mp3");
    scope = shell::AssetScope::from_folders({root / "home/user"});
    outside = fs::canonical(root / "home/userX");
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string lossy = shell::utf8_lossy(input);
  check(shell::is_valid_utf8(lossy));
  if (shell::is_valid_utf8(input)) check(lossy == input);

  // Targets are tried as given and with the fixture's folder in front, so
  // the fuzzer reaches real files without knowing the temporary name.
  const std::string targets[] = {std::string(input), "/" + fixture.root.native() + "/home/user/" + std::string(input)};
  for (const auto& target : targets) {
    const auto decoded = shell::decode_asset_target(target);
    if (decoded.ok()) {
      check(decoded.value().find('\0') == std::string::npos);
      check(shell::is_valid_utf8(decoded.value()));
      check(decoded.value().starts_with('/'));
    }
    const auto opened = shell::open_asset(fixture.scope, target);
    if (opened.ok()) {
      const auto& canonical = opened.value().path.canonical;
      check(fixture.scope.contains(canonical));
      check(canonical.native().rfind(fixture.outside.native(), 0) != 0);
      check(canonical != fixture.root / "secret");
      struct stat info {};
      check(::fstat(opened.value().fd.get(), &info) == 0 && S_ISREG(info.st_mode));
    }
  }
  return 0;
}
