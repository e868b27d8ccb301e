#pragma once
// Shared pieces of the updater tests: minisign keys and signatures made with
// the minisign tool, release folders and packages, the loopback update host
// (tests/fakes/update-host.mjs), the suites that share one, and a snapshot of
// a folder's bytes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "fake_backend.hpp"
#include "files.hpp"
#include "process.hpp"

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

inline std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// A minisign key pair without a password, made in `dir`.
struct MinisignKey {
  fs::path public_file;
  fs::path secret_file;

  static MinisignKey make(const fs::path& dir, const std::string& name) {
    MinisignKey key{dir / (name + ".pub"), dir / (name + ".key")};
    const auto made = run_command("timeout 60 minisign -G -W -p " + shell_quote(key.public_file.string()) + " -s " +
                                      shell_quote(key.secret_file.string()) + " < /dev/null",
                                  true);
    if (made.exit_code != 0) throw std::runtime_error("minisign -G failed: " + made.out);
    return key;
  }

  // The configuration's form: Base64 of the key file.
  [[nodiscard]] std::string pubkey_base64() const { return base64(read_file(public_file)); }

  // Signs `file` into `file`.minisig; `legacy` makes the "Ed" form.
  void sign(const fs::path& file, const std::string& trusted_comment, bool legacy = false) const {
    const auto signed_ = run_command("timeout 60 minisign -S -W -s " + shell_quote(secret_file.string()) + " -m " +
                                         shell_quote(file.string()) + " -t " + shell_quote(trusted_comment) +
                                         (legacy ? " -l" : "") + " < /dev/null",
                                     true);
    if (signed_.exit_code != 0) throw std::runtime_error("minisign -S failed: " + signed_.out);
  }
};

// The folder the program runs from: executable, extension and marker.
inline void make_release_folder(const fs::path& dir, const std::string& marker) {
  write_file(dir / "pavix-music", "#!/bin/sh\necho " + marker + "\n");
  fs::permissions(dir / "pavix-music", fs::perms(0755));
  write_file(dir / "webext/pavix_asset_extension.so", "extension " + marker);
  write_file(dir / ".pavix-release", marker + "\n");
}

// Packs the contents of `dir` as a .tar.gz with names "./...".
inline void pack(const fs::path& dir, const fs::path& out) {
  const auto packed = run_command("timeout 60 tar -czf " + shell_quote(out.string()) + " -C " + shell_quote(dir.string()) +
                                      " --owner=0 --group=0 .",
                                  true);
  if (packed.exit_code != 0) throw std::runtime_error("tar failed: " + packed.out);
}

// Every entry below `dir`: relative name -> type, mode and bytes (or link target).
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    std::string value = std::to_string(info.st_mode) + ":";
    if (S_ISREG(info.st_mode)) value += read_file(entry.path());
    if (S_ISLNK(info.st_mode)) value += fs::read_symlink(entry.path()).string();
    entries[fs::relative(entry.path(), dir).string()] = value;
  }
  return entries;
}

// The update host on a free loopback port, serving packages from `dir`.
class UpdateHost {
 public:
  explicit UpdateHost(const fs::path& dir) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string script = std::string(PAVIX_TESTS_DIR) + "/../../tests/fakes/update-host.mjs";
    const std::string folder = dir.string();
    std::vector<const char*> argv = {"node", script.c_str(), "--port", "0", "--dir", folder.c_str(), nullptr};
    const int spawned = ::posix_spawnp(&pid_, "node", &actions, nullptr, const_cast<char* const*>(argv.data()),
                                       environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      throw std::runtime_error("cannot start node");
    }
    // The first line is the base URL; a host that has printed none within a
    // minute is a failure with its own message, not a test that hangs.
    char c = 0;
    pollfd ready{out[0], POLLIN, 0};
    while (::poll(&ready, 1, 60'000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') base_url_ += c;
    ::close(out[0]);
    if (base_url_.rfind("http://127.0.0.1:", 0) != 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      throw std::runtime_error("the update host did not print its address: \"" + base_url_ + "\"");
    }
  }
  ~UpdateHost() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  UpdateHost(const UpdateHost&) = delete;
  UpdateHost& operator=(const UpdateHost&) = delete;

  [[nodiscard]] const std::string& base_url() const { return base_url_; }
  [[nodiscard]] std::string url(const std::string& path) const { return base_url_ + path; }
  // The host's request log as JSON text.
  [[nodiscard]] std::string requests() const { return run_command("curl -s " + shell_quote(url("/requests"))).out; }

 private:
  pid_t pid_ = -1;
  std::string base_url_;
};

// A suite of tests against one update host, made once for the suite: a
// scratch folder, the "packages" folder the host serves (filled by the
// suite's `make_packages()` before the host starts) and two minisign keys,
// "trusted" (the one the program is given) and "other"; and a scratch folder
// of each test's own.
template <typename Suite>
class UpdateHostSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<ScratchDir>();
    packages_ = dir_->path() / "packages";
    fs::create_directories(packages_);
    key_ = std::make_unique<MinisignKey>(MinisignKey::make(dir_->path(), "trusted"));
    other_ = std::make_unique<MinisignKey>(MinisignKey::make(dir_->path(), "other"));
    Suite::make_packages();
    host_ = std::make_unique<UpdateHost>(packages_);
  }
  // The host first: it serves from the scratch folder.
  static void TearDownTestSuite() {
    host_.reset();
    key_.reset();
    other_.reset();
    dir_.reset();
  }

  static inline std::unique_ptr<ScratchDir> dir_;
  static inline fs::path packages_;
  static inline std::unique_ptr<MinisignKey> key_;
  static inline std::unique_ptr<MinisignKey> other_;
  static inline std::unique_ptr<UpdateHost> host_;
  ScratchDir scratch_;
};

}  // namespace test_support
