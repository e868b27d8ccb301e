#pragma once
// A web-view backend without a display, for tests of the builder, the
// application and the window set-up: it records what it is asked to do.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/webview_backend.hpp"

namespace test_support {

// A fresh directory under the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pavix-shell-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct FakeBackendLog {
  std::vector<std::string> events;
  std::vector<shell::WindowConfig> windows;
};

class FakeWindow final : public shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] bool is_open() const override { return true; }
  void load_url(const std::string&) override {}
  void on_first_load(std::function<void()>) override {}
  void call_async_function(const std::string&, std::function<void(shell::Result<std::string>)> done) override {
    done(shell::fail("no page"));
  }
  void snapshot_png(const std::filesystem::path&, std::function<void(shell::Status)> done) override {
    done(shell::fail("no page"));
  }
  void request_inner_size(int, int) override {}
  [[nodiscard]] shell::WindowFacts facts() const override { return {}; }

 private:
  std::string label_;
};

class FakeBackend final : public shell::WebviewBackend {
 public:
  FakeBackend(std::shared_ptr<FakeBackendLog> log, std::filesystem::path base)
      : log_(std::move(log)), base_(std::move(base)) {}

  [[nodiscard]] std::filesystem::path user_data_dir() const override { return base_ / "data"; }
  [[nodiscard]] std::filesystem::path user_cache_dir() const override { return base_ / "cache"; }
  [[nodiscard]] shell::ScopeFolders scope_folders() const override {
    return {base_ / "home", base_ / "music", std::nullopt, base_ / "documents", base_ / "desktop"};
  }
  shell::Status init(const shell::Icon& icon) override {
    log_->events.push_back("init icon=" + std::to_string(icon.rgba.size()));
    return shell::Unit{};
  }
  shell::Result<std::unique_ptr<shell::Window>> create_window(const shell::WindowConfig& config,
                                                              const shell::WebviewProfile&) override {
    log_->events.push_back("window " + config.label);
    log_->windows.push_back(config);
    return std::unique_ptr<shell::Window>(std::make_unique<FakeWindow>(config.label));
  }
  // The loop reports itself ready once, then ends as if the last window closed.
  int run(std::function<void()> ready) override {
    log_->events.push_back("loop running");
    ready();
    log_->events.push_back("loop ended");
    return exit_code_;
  }
  void quit(int exit_code) override {
    log_->events.push_back("quit " + std::to_string(exit_code));
    exit_code_ = exit_code;
  }
  void add_timeout(std::chrono::milliseconds, std::function<void()>) override {}

 private:
  std::shared_ptr<FakeBackendLog> log_;
  std::filesystem::path base_;
  int exit_code_ = 0;
};

}  // namespace test_support
