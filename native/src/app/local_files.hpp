#pragma once
// The two local-file commands: the scan of one folder for media files and
// the copy of picked files into a playlist's folder of the app data dir.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.hpp"

namespace app {

struct AudioFileEntry {
  std::string name;  // the file's name as listed, case kept
  std::string path;  // the folder text as given joined with the name
};

struct CopyResult {
  std::string src_path;   // as the caller gave it
  std::string dest_path;  // the copy's full path
};

// The media files directly inside `dir_path`, sorted by the UTF-8 bytes of
// their names; "Not a directory" or the file system's error text on failure.
shell::Result<std::vector<AudioFileEntry>> read_audio_files_in_dir(const std::string& dir_path);

// Copies each file into "<app data dir>/playlists/<playlist id>/", never
// over an existing file: a taken name is numbered "stem_1.ext", "stem_2.ext",
// .... `app_data_dir` is the path resolver's answer. A failure ends the call
// and removes the copies it had made.
shell::Result<std::vector<CopyResult>> copy_files_to_playlist_dir(
    const shell::Result<std::filesystem::path>& app_data_dir, const std::string& playlist_id,
    const std::vector<std::string>& file_paths);

// JSON answers, members in key order: {"name","path"} and {"destPath","srcPath"}.
nlohmann::ordered_json to_json(const std::vector<AudioFileEntry>& entries);
nlohmann::ordered_json to_json(const std::vector<CopyResult>& results);

}  // namespace app
