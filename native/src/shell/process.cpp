/*
 * Captures the running program's path and arguments from /proc/self and later replaces this
 * process with that image. The replacement first collects ended children, then marks descriptors
 * to close on exec, and only then calls `execv`, which does not come back when it succeeds.
 */
#include "shell/process.hpp"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace shell {
namespace {

// How long a restart waits for the web engine's processes to go.
constexpr auto kChildrenGrace = std::chrono::seconds(5);

// Polls without blocking: a collected child leads straight to the next one, 0 means children still
// run and is worth a short sleep, and an error other than EINTR means there is nothing to wait
// for.
void reap_children() {
  const auto deadline = std::chrono::steady_clock::now() + kChildrenGrace;
  for (;;) {
    const pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
    if (pid > 0) continue;
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0 || std::chrono::steady_clock::now() >= deadline) return;  // none left, or out of time
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

Result<ProcessImage> current_process_image() {
  ProcessImage image;
  std::error_code ec;
  image.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot find the running executable: " + ec.message());
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  // Each argument ends in a NUL, so "app\0\0-v\0" gives "app", "" and "-v"; empty arguments are
  // kept.
  while (at < raw.size()) {
    const auto end = raw.find('\0', at);
    image.args.push_back(raw.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (image.args.empty()) image.args.push_back(image.executable.string());
  return image;
}

Status exec_process_image(const ProcessImage& image) {
  reap_children();
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  // The pointers borrow the strings of `image`, which must stay unchanged until `execv`; the list
  // has to end in a null pointer.
  std::vector<char*> argv;
  argv.reserve(image.args.size() + 1);
  for (const std::string& arg : image.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(image.executable.c_str(), argv.data());
  return fail("cannot start " + image.executable.string() + ": " + std::strerror(errno));
}

}  // namespace shell
