#pragma once
// A web-view backend without a display, for tests of the builder, the
// application and the window set-up: it records what it is asked to do.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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
  std::vector<std::string> bridge_scripts;
  // Scripts evaluated in windows, as "label: script".
  std::vector<std::string> scripts;
  // Pages loaded into windows by the shell, and error views shown, as "label: ...".
  std::vector<std::string> loads;
  std::vector<std::string> error_views;
  std::vector<shell::FileDialogOptions> dialogs;
  // What the next dialog answers (nothing: cancelled).
  std::optional<std::vector<std::string>> dialog_answer;
  std::vector<std::string> opened_uris;
  // What the next claim of the application identifier finds, and the
  // identifiers claimed.
  bool another_instance_running = false;
  // The name and identifier the process was given for the desktop.
  std::string identity;
  std::vector<std::string> claimed;
  // Error dialogs shown, as "title|headline|details".
  std::vector<std::string> error_dialogs;
  // When set, opening a URI fails for this reason (after recording it), in
  // the words of the real backend.
  std::optional<std::string> open_uri_failure;
  shell::IpcReceiver ipc;
  std::mutex posted_mutex;
  std::vector<std::function<void()>> posted;

  // Runs what was posted to the loop, including what that posts in turn.
  void drain() {
    for (;;) {
      std::vector<std::function<void()>> tasks;
      {
        std::lock_guard lock(posted_mutex);
        tasks.swap(posted);
      }
      if (tasks.empty()) return;
      for (auto& task : tasks) task();
    }
  }
};

class FakeWindow final : public shell::Window {
 public:
  explicit FakeWindow(std::string label, std::shared_ptr<FakeBackendLog> log = nullptr)
      : label_(std::move(label)), log_(std::move(log)) {}
  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] bool is_open() const override { return true; }
  void load_url(const std::string& url) override {
    if (log_) log_->loads.push_back(label_ + ": " + url);
  }
  void on_first_load(std::function<void()>) override {}
  void on_load_committed(std::function<void(const std::string&)>) override {}
  void call_async_function(const std::string&, std::function<void(shell::Result<std::string>)> done) override {
    done(shell::fail("no page"));
  }
  void snapshot_png(const std::filesystem::path&, std::function<void(shell::Status)> done) override {
    done(shell::fail("no page"));
  }
  void request_inner_size(int, int) override {}
  [[nodiscard]] shell::WindowFacts facts() const override { return {}; }
  void evaluate_script(const std::string& script) override {
    if (log_) log_->scripts.push_back(label_ + ": " + script);
  }
  shell::Status start_dragging() override {
    if (log_) log_->events.push_back("start_dragging " + label_);
    return shell::Unit{};
  }
  void on_move_started(std::function<void()>) override {}
  shell::Status toggle_maximize() override {
    if (log_) log_->events.push_back("toggle_maximize " + label_);
    return shell::Unit{};
  }
  void on_web_process_ended(std::function<void(shell::WebProcessEnd)> listener) override {
    process_listeners_.push_back(std::move(listener));
  }
  void show_error_view(shell::ErrorView view) override {
    if (log_) log_->error_views.push_back(label_ + ": " + view.headline + " | " + view.details + " | " + view.button);
    error_view_ = std::move(view);
  }
  [[nodiscard]] bool showing_error_view() const override { return error_view_.has_value(); }
  void press_error_view_button() override {
    if (!error_view_) return;
    auto press = std::move(error_view_->on_press);
    error_view_.reset();
    if (press) press();
  }
  // The web process behind the page ends, as the platform would report it.
  void end_web_process(shell::WebProcessEnd end) {
    for (const auto& listener : process_listeners_) listener(end);
  }

 private:
  std::string label_;
  std::shared_ptr<FakeBackendLog> log_;
  std::vector<std::function<void(shell::WebProcessEnd)>> process_listeners_;
  std::optional<shell::ErrorView> error_view_;
};

class FakeBackend final : public shell::WebviewBackend {
 public:
  FakeBackend(std::shared_ptr<FakeBackendLog> log, std::filesystem::path base)
      : log_(std::move(log)), base_(std::move(base)) {}

  [[nodiscard]] std::filesystem::path user_data_dir() const override { return base_ / "data"; }
  [[nodiscard]] std::filesystem::path user_cache_dir() const override { return base_ / "cache"; }
  [[nodiscard]] shell::ScopeFolders scope_folders() const override {
    return {base_ / "home", base_ / "music", std::nullopt, base_ / "documents", base_ / "desktop", std::nullopt};
  }
  void set_identity(const std::string& product_name, const std::string& identifier) override {
    log_->identity = product_name + "|" + identifier;
  }
  shell::InstanceClaim claim_instance(const std::string& identifier) override {
    log_->claimed.push_back(identifier);
    return log_->another_instance_running ? shell::InstanceClaim::another_running : shell::InstanceClaim::first;
  }
  void show_error_dialog(const std::string& title, const std::string& headline, const std::string& details) override {
    log_->error_dialogs.push_back(title + "|" + headline + "|" + details);
  }
  shell::Status init(const shell::Icon& icon) override {
    log_->events.push_back("init icon=" + std::to_string(icon.rgba.size()));
    return shell::Unit{};
  }
  void set_ipc_receiver(shell::IpcReceiver receiver) override { log_->ipc = std::move(receiver); }
  shell::Result<std::unique_ptr<shell::Window>> create_window(const shell::WindowConfig& config,
                                                              const shell::WebviewProfile&,
                                                              const std::string& bridge_script) override {
    log_->events.push_back("window " + config.label);
    log_->windows.push_back(config);
    log_->bridge_scripts.push_back(bridge_script);
    return std::unique_ptr<shell::Window>(std::make_unique<FakeWindow>(config.label, log_));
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
  void post(std::function<void()> task) override {
    std::lock_guard lock(log_->posted_mutex);
    log_->posted.push_back(std::move(task));
  }
  void open_file_dialog(shell::Window&, const shell::FileDialogOptions& options,
                        shell::FileDialogDone done) override {
    log_->dialogs.push_back(options);
    done(log_->dialog_answer);
  }
  shell::Status open_uri(const std::string& uri) override {
    log_->opened_uris.push_back(uri);
    if (log_->open_uri_failure) return shell::fail("Failed to open " + uri + ": " + *log_->open_uri_failure);
    return shell::Unit{};
  }

 private:
  std::shared_ptr<FakeBackendLog> log_;
  std::filesystem::path base_;
  int exit_code_ = 0;
};

}  // namespace test_support
