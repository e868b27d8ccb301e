#include "app/local_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "shell/unique_fd.hpp"
#include "shell/utf8.hpp"

namespace app {
namespace {
namespace fs = std::filesystem;

constexpr std::array<std::string_view, 14> kMediaExtensions = {
    "mp3", "flac", "m4a", "wav", "ogg", "aac", "opus", "wma", "aiff", "mp4", "mov", "webm", "mkv", "m4v"};

using shell::errno_text;

// The text after the last "."; none when there is no "." or the only one
// leads the name (".mp3"), or for ".."; empty when the name ends in ".".
std::optional<std::string_view> extension_of(std::string_view name) {
  if (name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// Lower-cases a UTF-8 extension for comparison with the (ASCII) media list.
// The only non-ASCII character whose lower case is ASCII is the Kelvin sign
// (to "k"); any other non-ASCII character cannot match, so it gives nothing.
std::optional<std::string> lower_for_match(std::string_view ext) {
  constexpr std::string_view kKelvin = "\xE2\x84\xAA";
  std::string out;
  for (std::size_t i = 0; i < ext.size();) {
    const auto c = static_cast<unsigned char>(ext[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
      ++i;
    } else if (ext.substr(i, kKelvin.size()) == kKelvin) {
      out.push_back('k');
      i += kKelvin.size();
    } else {
      return std::nullopt;
    }
  }
  return out;
}

bool is_media_name(std::string_view name) {
  const auto ext = extension_of(name);
  if (!ext || ext->empty() || !shell::is_valid_utf8(*ext)) return false;
  const auto lowered = lower_for_match(*ext);
  return lowered && std::find(kMediaExtensions.begin(), kMediaExtensions.end(), *lowered) != kMediaExtensions.end();
}

// A playlist id names exactly one folder below "playlists".
bool is_plain_segment(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// The last component of a path, trailing separators and "." components
// ignored; nothing for "", "/", "." or a path ending in "..".
std::optional<std::string> file_name_of(std::string_view path) {
  std::optional<std::string> last;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") last = std::string(part);
    start = end + 1;
  }
  if (!last || *last == "..") return std::nullopt;
  return last;
}

// "{stem}_{n}.{ext}", or "{stem}_{n}" when the extension is absent or empty.
std::string numbered_name(std::string_view name, unsigned long long n) {
  const auto ext = extension_of(name);
  if (!ext || ext->empty()) {
    const std::string_view stem = ext ? name.substr(0, name.size() - 1) : name;
    return std::string(stem) + "_" + std::to_string(n);
  }
  const std::string_view stem = name.substr(0, name.size() - ext->size() - 1);
  return std::string(stem) + "_" + std::to_string(n) + "." + std::string(*ext);
}

// Creates the first free name in `folder` exclusively: an existing entry of
// any kind, a dangling link included, is never written through or over.
shell::Result<std::pair<fs::path, shell::UniqueFd>> create_destination(const fs::path& folder, const std::string& name) {
  for (unsigned long long n = 0;; ++n) {
    fs::path candidate = folder / (n == 0 ? name : numbered_name(name, n));
    shell::UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.valid()) return std::pair{std::move(candidate), std::move(fd)};
    if (errno != EEXIST) return shell::fail(errno_text(errno));
  }
}

shell::Status copy_bytes(int from, int to) {
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got == 0) return shell::Unit{};
    if (got < 0) {
      if (errno == EINTR) continue;
      return shell::fail(errno_text(errno));
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return shell::fail(errno_text(errno));
      }
      done += put;
    }
  }
}

// Copies one source into the playlist folder; answers the copy's path.
shell::Result<fs::path> copy_one(const std::string& src, const std::string& name, const fs::path& folder) {
  if (src.find('\0') != std::string::npos) return shell::fail("file name contained an unexpected NUL byte");
  // Not blocking: a named pipe must not hang the copy.
  shell::UniqueFd source(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!source.valid()) return shell::fail(errno_text(errno));
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return shell::fail(errno_text(errno));
  if (S_ISDIR(info.st_mode)) return shell::fail(errno_text(EISDIR));
  if (!S_ISREG(info.st_mode)) return shell::fail("the source is not a regular file");
  ::fcntl(source.get(), F_SETFL, 0);

  auto dest = create_destination(folder, name);
  if (!dest) return shell::Error{dest.error()};
  auto [path, out] = std::move(dest).value();
  auto copied = copy_bytes(source.get(), out.get());
  if (copied && ::fchmod(out.get(), info.st_mode & 0777) != 0) copied = shell::fail(errno_text(errno));
  if (copied && ::close(out.release()) != 0) copied = shell::fail(errno_text(errno));
  if (!copied) {
    // An incomplete copy is not left behind under a name that looks finished.
    out.reset();
    ::unlink(path.c_str());
    return shell::Error{copied.error()};
  }
  return path;
}

// An array of one object per item, its members as `object_of` lists them.
template <typename Item, typename ObjectOf>
nlohmann::ordered_json array_of(const std::vector<Item>& items, ObjectOf object_of) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& item : items) out.push_back(object_of(item));
  return out;
}

}  // namespace

shell::Result<std::vector<AudioFileEntry>> read_audio_files_in_dir(const std::string& dir_path) {
  std::error_code ec;
  // A path with a NUL byte cannot name a folder (the system would see a shorter one).
  if (dir_path.empty() || dir_path.find('\0') != std::string::npos || !fs::is_directory(fs::path(dir_path), ec)) {
    return shell::fail("Not a directory");
  }
  fs::directory_iterator it(fs::path(dir_path), ec);
  if (ec) return shell::fail(ec.message());

  const std::string prefix = dir_path.ends_with('/') ? dir_path : dir_path + "/";
  std::vector<AudioFileEntry> entries;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().native();
    std::string full = prefix + name;
    std::error_code type_ec;
    if (!fs::is_regular_file(fs::path(full), type_ec)) continue;  // follows links
    if (!is_media_name(name)) continue;
    if (!shell::is_valid_utf8(name) || !shell::is_valid_utf8(full)) continue;
    entries.push_back({name, std::move(full)});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const AudioFileEntry& a, const AudioFileEntry& b) { return a.name < b.name; });
  return entries;
}

shell::Result<std::vector<CopyResult>> copy_files_to_playlist_dir(
    const shell::Result<std::filesystem::path>& app_data_dir, const std::string& playlist_id,
    const std::vector<std::string>& file_paths) {
  if (!is_plain_segment(playlist_id)) return shell::fail("Invalid playlist id");
  if (!app_data_dir) return shell::fail("app_data_dir: " + app_data_dir.error());

  const fs::path folder = app_data_dir.value() / "playlists" / playlist_id;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return shell::fail(ec.message());

  // A failed call leaves nothing behind: the copies it made so far would be
  // files in the playlist folder that the app never hears of.
  std::vector<fs::path> made;
  const auto undo = [&made](std::string error) {
    for (const auto& path : made) ::unlink(path.c_str());
    return shell::fail(std::move(error));
  };
  std::vector<CopyResult> results;
  for (const auto& src : file_paths) {
    const auto name = file_name_of(src);
    if (!name) return undo("No filename: " + src);
    auto dest = copy_one(src, *name, folder);
    if (!dest) return undo(dest.error());
    results.push_back({shell::utf8_lossy(src), shell::utf8_lossy(dest.value().native())});
    made.push_back(std::move(dest).value());
  }
  return results;
}

nlohmann::ordered_json to_json(const std::vector<AudioFileEntry>& entries) {
  return array_of(entries, [](const AudioFileEntry& entry) {
    return nlohmann::ordered_json{{"name", entry.name}, {"path", entry.path}};
  });
}

nlohmann::ordered_json to_json(const std::vector<CopyResult>& results) {
  return array_of(results, [](const CopyResult& result) {
    return nlohmann::ordered_json{{"destPath", result.dest_path}, {"srcPath", result.src_path}};
  });
}

}  // namespace app
