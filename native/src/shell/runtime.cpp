#include "shell/runtime.hpp"

#include <utility>

#include <asio/post.hpp>

namespace shell {

Runtime::Runtime(std::size_t threads) : work_(asio::make_work_guard(*io_)) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this] {
      // A task's exception must not end the process; the task's responder
      // is then dropped unanswered.
      for (;;) {
        try {
          io_->run();
          return;
        } catch (...) {
        }
      }
    });
  }
}

Runtime::~Runtime() { stop(); }

void Runtime::spawn(std::function<void()> task) {
  if (!io_ || io_->stopped()) return;
  asio::post(*io_, std::move(task));
}

void Runtime::stop() {
  stopping_ = true;
  if (!io_) return;
  work_.reset();
  io_->stop();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
  io_.reset();
}

}  // namespace shell
