#pragma once
// Every run of the real program serves on 127.0.0.1:3001, which is one port
// for the whole machine: ctest's resource lock keeps this suite's runs apart,
// and a lock file keeps them apart from every other suite on the machine.
//
// A test that starts the program holds a `Port3001Lock` for as long as the
// program may run. It takes an exclusive flock(2) on /tmp/pavix-port-3001.lock
// (waiting, bounded, while another run has it) and then checks that nothing
// listens on the port; if something does, it fails at once and names the
// process.
//
// A test process in a network namespace of its own (ctest runs the tests
// under pavix-own-network where the system allows it) has a loopback, and so
// the port, to itself: it takes no lock, and only checks that the port is free.
//
// The lock file is the one `flock /tmp/pavix-port-3001.lock <command>` takes,
// so whole runs may be wrapped that way. Such an outer lock and the tests' own
// would wait on each other for ever; the tests therefore skip their own lock
// when PAVIX_PORT_LOCK_HELD=1 is set (set it on the wrapped command), and also
// when the process holding the lock is one of their own ancestors.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace test_support {

inline constexpr const char* kPortLockPath = "/tmp/pavix-port-3001.lock";
inline constexpr const char* kPortLockHeldVariable = "PAVIX_PORT_LOCK_HELD";
inline constexpr int kAppPort = 3001;

// "PID (command line)" of a process, or just the PID when it cannot be read.
inline std::string describe_process(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& c : cmdline) {
    if (c == '\0') c = ' ';
  }
  while (!cmdline.empty() && cmdline.back() == ' ') cmdline.pop_back();
  return "PID " + std::to_string(pid) + (cmdline.empty() ? "" : " (" + cmdline + ")");
}

// The process that has an open socket with this inode, or 0.
inline long process_of_socket(const std::string& inode) {
  namespace fs = std::filesystem;
  const std::string target = "socket:[" + inode + "]";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code fd_error;
    for (const auto& fd : fs::directory_iterator(entry.path() / "fd", fd_error)) {
      std::error_code link_error;
      if (fs::read_symlink(fd.path(), link_error).string() == target) return std::stol(name);
    }
  }
  return 0;
}

// Who listens on the port (IPv4 or IPv6, any address): empty when nobody does.
inline std::string port_listener(int port) {
  char hex_port[8];
  std::snprintf(hex_port, sizeof hex_port, "%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      if (state != "0A" || local.size() < 5 || local.substr(local.size() - 4) != hex_port) continue;
      const long pid = process_of_socket(inode);
      return pid != 0 ? describe_process(pid) : "a process this user cannot see (socket inode " + inode + ")";
    }
  }
  return "";
}

// The PID that holds a flock on the file with this inode, or 0 (/proc/locks).
inline long flock_holder(ino_t inode) {
  std::ifstream in("/proc/locks");
  std::string line;
  const std::string suffix = ":" + std::to_string(inode);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, device;
    fields >> number >> kind;
    if (kind == "->") fields >> kind;  // a waiter, listed under the holder
    fields >> mode >> access >> pid >> device;
    if (kind == "FLOCK" && device.size() > suffix.size() && device.ends_with(suffix)) return std::stol(pid);
  }
  return 0;
}

// Whether this process is in the network namespace that pavix-own-network
// made for it (and named in PAVIX_OWN_NETWORK).
inline bool in_own_network() {
  const char* own = std::getenv("PAVIX_OWN_NETWORK");
  struct stat current {};
  return own != nullptr && ::stat("/proc/self/ns/net", &current) == 0 && std::to_string(current.st_ino) == own;
}

inline bool is_ancestor(long pid) {
  for (long current = ::getppid(); current > 1;) {
    if (current == pid) return true;
    std::ifstream in("/proc/" + std::to_string(current) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    current = parent;
  }
  return false;
}

class Port3001Lock {
 public:
  explicit Port3001Lock(std::chrono::seconds wait_at_most = std::chrono::minutes(15)) {
    const char* held = std::getenv(kPortLockHeldVariable);
    if ((held == nullptr || std::string(held) != "1") && !in_own_network()) {
      if (!take(wait_at_most)) return;
    }
    if (const std::string listener = port_listener(kAppPort); !listener.empty()) {
      error_ = "port " + std::to_string(kAppPort) + " is not free: " + listener + " listens on it";
      release();
    }
  }
  ~Port3001Lock() { release(); }
  Port3001Lock(const Port3001Lock&) = delete;
  Port3001Lock& operator=(const Port3001Lock&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool take(std::chrono::seconds wait_at_most) {
    fd_ = ::open(kPortLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      error_ = std::string("cannot open ") + kPortLockPath;
      return false;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    struct stat info {};
    ::fstat(fd_, &info);
    const long holder = flock_holder(info.st_ino);
    if (holder != 0 && is_ancestor(holder)) {
      // A wrapper around this run holds it for us.
      release();
      return true;
    }
    const std::string who = holder != 0 ? describe_process(holder) : "another process";
    std::fprintf(stderr, "waiting for %s, held by %s\n", kPortLockPath, who.c_str());
    // A blocking wait queues with the other waiters; it runs on a thread of
    // its own so that it can be given up. A given-up wait keeps its thread and
    // descriptor, and lets the lock go at once should it still get it: a later
    // test of the same process must not wait for it.
    struct Wait {
      std::mutex mutex;
      std::condition_variable changed;
      std::optional<bool> locked;
      bool given_up = false;
    };
    auto wait = std::make_shared<Wait>();
    std::thread([fd = fd_, wait] {
      const bool locked = ::flock(fd, LOCK_EX) == 0;
      std::lock_guard guard(wait->mutex);
      if (wait->given_up) {
        ::close(fd);
        return;
      }
      wait->locked = locked;
      wait->changed.notify_all();
    }).detach();
    std::unique_lock guard(wait->mutex);
    if (wait->changed.wait_for(guard, wait_at_most, [&] { return wait->locked.has_value(); })) {
      if (*wait->locked) return true;
      release();
      error_ = std::string("cannot lock ") + kPortLockPath;
      return false;
    }
    wait->given_up = true;
    error_ = std::string("the lock ") + kPortLockPath + " is still held by " + who + " after " +
             std::to_string(wait_at_most.count()) + " s";
    fd_ = -1;  // left to the waiting thread, which closes it
    return false;
  }

  void release() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor drops the flock
    fd_ = -1;
  }

  int fd_ = -1;
  std::string error_;
};

}  // namespace test_support
