/*
 * Surrounds sign-in tests with what they need: scoped objects that change process-wide state and
 * restore or clear it when dropped, a node child process serving the fake Google, and helpers that
 * poll sockets and conditions. The child prints its base URL on standard output, and its
 * constructor reads that line from a pipe so that the test can pass the address on. Waits for that
 * line, for received bytes and for conditions run against a steady-clock deadline, so a silent
 * peer ends in a failed check, not a hang.
 */
#pragma once
// Helpers of the sign-in tests: the loopback stand-in for Google
// (tests/fakes/google.mjs) as a child process, captured log records, scoped
// environment variables and a raw TCP client for the loopback callback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "shell/logging.hpp"
#include "shell/unique_fd.hpp"

extern char** environ;

namespace test_support {

// Sets (or, with nothing, unsets) an environment variable for a scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // The old value is copied before setenv or unsetenv runs, because either may invalidate the
    // pointer from getenv. A variable that was not set leaves old_ empty, which the destructor
    // tells apart from one set to an empty text.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Every record of the installed logging facade, as "level target: text".
class CapturedLog {
 public:
  CapturedLog() : sink_(std::make_shared<Sink>()) {
    shell::logging::install(std::make_shared<shell::logging::Logging>(
        std::vector<spdlog::sink_ptr>{sink_}, spdlog::level::info));
  }
  // Leaves no facade installed instead of bringing back an earlier one, so two of these must not
  // overlap.
  ~CapturedLog() { shell::logging::install(nullptr); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  [[nodiscard]] std::vector<std::string> records() const {
    // The copy is made under the lock, so the caller can walk it while other threads go on
    // logging.
    std::lock_guard lock(sink_->records_mutex);
    return sink_->records;
  }
  // All records joined by newlines, for searching.
  [[nodiscard]] std::string text() const {
    std::string all;
    for (const auto& record : records()) all += record + "\n";
    return all;
  }

 private:
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    mutable std::mutex records_mutex;
    std::vector<std::string> records;
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::string line = std::string(spdlog::level::to_string_view(msg.level).data(),
                                     spdlog::level::to_string_view(msg.level).size()) +
                         " " + std::string(msg.logger_name.data(), msg.logger_name.size()) + ": " +
                         std::string(msg.payload.data(), msg.payload.size());
      std::lock_guard lock(records_mutex);
      records.push_back(std::move(line));
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> sink_;
};

// tests/fakes/google.mjs on a free loopback port; stopped when dropped.
class GoogleStandIn {
 public:
  GoogleStandIn() {
    int pipe_fds[2];
    // Both ends close on exec; the dup2 action gives the child a standard output without that
    // flag. As the parent closes its write end too, the read below meets end of file once the
    // child's output is closed.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    std::string script = std::string(PAVIX_TESTS_DIR) + "/../../tests/fakes/google.mjs";
    std::string node = "node";
    std::string port_flag = "--port";
    std::string port = "0";
    std::vector<char*> argv = {node.data(), script.data(), port_flag.data(), port.data(), nullptr};
    // posix_spawnp returns an error number on failure. Setting pid_ to -1 then skips both the wait
    // loop and the kill in the destructor.
    if (::posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    // The first line is the base URL; bounded wait.
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd waiting{pipe_fds[0], POLLIN, 0};
      if (::poll(&waiting, 1, 200) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    // Text without a line end is dropped, so base_url() is empty after a failed start or a
    // timeout.
    if (line.find('\n') != std::string::npos) base_url_ = line.substr(0, line.find('\n'));
  }
  ~GoogleStandIn() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  GoogleStandIn(const GoogleStandIn&) = delete;
  GoogleStandIn& operator=(const GoogleStandIn&) = delete;

  [[nodiscard]] const std::string& base_url() const { return base_url_; }
  [[nodiscard]] std::uint16_t port() const {
    return static_cast<std::uint16_t>(std::stoi(base_url_.substr(base_url_.rfind(':') + 1)));
  }

 private:
  pid_t pid_ = -1;
  std::string base_url_;
};

// A plain TCP client on 127.0.0.1 with bounded waits.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_.valid() && ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  [[nodiscard]] bool connected() const { return connected_; }
  void send(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      // The socket may take fewer bytes than offered, so the loop goes on from where it stopped.
      // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
      // test process.
      const ssize_t n = ::send(fd_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }
  // Everything until the peer closes; nothing more after `limit`.
  struct Received {
    std::string bytes;
    bool closed = false;
  };
  Received read_to_close(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    Received got;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      pollfd waiting{fd_.get(), POLLIN, 0};
      if (::poll(&waiting, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
      // An orderly close (0) and an error (-1) both count as closed; running out of time returns
      // the bytes so far with closed still false.
      if (n <= 0) {
        got.closed = true;
        return got;
      }
      got.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  void close() { fd_.reset(); }

 private:
  shell::UniqueFd fd_;
  bool connected_ = false;
};

// Whether a socket listens on 127.0.0.1:`port`, read from /proc/net/tcp
// so that looking does not make a connection a listener would accept.
inline bool listening(std::uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<unsigned>(port));
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // State 0A is a listening socket; connections on the same port have other states.
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// Waits up to `limit` for `done()`; its last answer.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // done() is asked at least once, even with a zero limit, and again after each sleep before the
  // deadline is looked at.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace test_support
