#pragma once
// The program's command dispatcher, handed to the shell's IPC bridge.
#include "shell/ipc/ipc.hpp"

namespace shell {
class App;
}

namespace app {

// The commands the dispatcher knows, by exact name.
inline constexpr const char* kGetAppBuildInfo = "get_app_build_info";
inline constexpr const char* kReadAudioFilesInDir = "read_audio_files_in_dir";
inline constexpr const char* kCopyFilesToPlaylistDir = "copy_files_to_playlist_dir";
inline constexpr const char* kCheckForUpdates = "check_for_updates";
inline constexpr const char* kDownloadAndInstallUpdate = "download_and_install_update";

// True when `call` names one of the program's commands (compared exactly,
// byte for byte): it has then been answered, or handed to a task on the
// shell's runtime that will answer it. False for any other name; the shell
// then rejects the call with its command-not-found message.
bool invoke_handler(shell::App& app, shell::Invoke& call);

}  // namespace app
