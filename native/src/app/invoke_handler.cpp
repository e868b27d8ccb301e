#include "app/invoke_handler.hpp"

#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/app_context.hpp"
#include "app/google_auth.hpp"
#include "app/local_files.hpp"
#include "app/update_commands.hpp"
#include "shell/app.hpp"

namespace app {
namespace {

// The build information answered by `get_app_build_info`, members in this
// order: the build number, a constant of the command, and the application's
// version.
nlohmann::ordered_json app_build_info() {
  nlohmann::ordered_json info = nlohmann::ordered_json::object();
  info["build"] = "40";
  info["version"] = std::string(kVersion);
  return info;
}

template <typename T>
void answer(const shell::Responder& responder, const shell::Result<T>& result) {
  if (!result) {
    responder.reject(result.error());
    return;
  }
  responder.resolve(to_json(result.value()));
}

// Runs on the runtime.
void read_audio_files(shell::Invoke& call) {
  auto dir_path = shell::take_string_arg(call, "dirPath");
  if (!dir_path) {
    call.responder.reject(dir_path.error());
    return;
  }
  answer(call.responder, read_audio_files_in_dir(dir_path.value()));
}

// Runs on the runtime.
void copy_files(const std::filesystem::path& data_dir, shell::Invoke& call) {
  auto playlist_id = shell::take_string_arg(call, "playlistId");
  if (!playlist_id) return call.responder.reject(playlist_id.error());
  auto file_paths = shell::take_string_array_arg(call, "filePaths");
  if (!file_paths) return call.responder.reject(file_paths.error());
  answer(call.responder, copy_files_to_playlist_dir(shell::Result<std::filesystem::path>(data_dir),
                                                    playlist_id.value(), file_paths.value()));
}

}  // namespace

bool invoke_handler(shell::App& app, shell::Invoke& call) {
  const std::string_view name = call.command;
  if (name == kGetAppBuildInfo) {
    call.responder.resolve(app_build_info());
    return true;
  }
  if (name == kReadAudioFilesInDir) {
    // A large folder takes seconds to list: the scan runs on the runtime so
    // that the window keeps painting and answering meanwhile.
    app.spawn_call(std::move(call), [](shell::Invoke& task_call) { read_audio_files(task_call); });
    return true;
  }
  if (name == kOpenGoogleAuth) {
    app.spawn_call(std::move(call), [&app](shell::Invoke& task_call) {
      auto answered = open_google_auth(app);
      if (!answered) return task_call.responder.reject(answered.error());
      task_call.responder.resolve(answered.value());
    });
    return true;
  }
  if (name == kCopyFilesToPlaylistDir) {
    app.spawn_call(std::move(call), [data_dir = app.data_dir()](shell::Invoke& task_call) {
      copy_files(data_dir, task_call);
    });
    return true;
  }
  if (name == kCheckForUpdates) {
    app.spawn([&app, responder = call.responder] { check_for_updates(app, responder); });
    return true;
  }
  if (name == kDownloadAndInstallUpdate) {
    app.spawn([&app, responder = call.responder] { download_and_install_update(app, responder); });
    return true;
  }
  return false;
}

}  // namespace app
