#pragma once
// The shell's asynchronous runtime: a small pool of threads running one Asio
// I/O context. Commands that must not hold up the event loop run here; their
// answers go back through their responders, which post to the loop thread.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>

namespace shell {

class Runtime {
 public:
  explicit Runtime(std::size_t threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Queues `task` on one of the pool's threads. After `stop` it is dropped.
  void spawn(std::function<void()> task);
  // For tasks that wait on sockets or timers; valid until `stop`.
  [[nodiscard]] asio::io_context& io() { return *io_; }
  // Stops the pool: running tasks are waited for, queued ones and pending
  // waits are destroyed unrun with everything they hold.
  void stop();
  // True from the moment `stop` begins: long tasks check it and end early.
  [[nodiscard]] bool stopping() const { return stopping_.load(); }

 private:
  std::unique_ptr<asio::io_context> io_ = std::make_unique<asio::io_context>();
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stopping_{false};
};

}  // namespace shell
