/*
 * Replaces the program's folder with a release unpacked from a .tar.gz held in memory, and clears
 * away staging folders left by earlier installs. Both tasks start in lock_program_folder, which
 * resolves the folder, checks that it is an installed release and takes a lock beside it. An
 * install then unpacks into a staging folder in the same parent, checks the result by the same
 * rules and exchanges the two names in one step, so the program's name goes straight from the old
 * copy to the new one.
 */
#include "shell/plugins/updater/install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/unique_fd.hpp"

namespace shell::updater {
namespace {

namespace fs = std::filesystem;

using shell::errno_text;

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Removes the staging folder unless it became the program's folder.
class StagingGuard {
 public:
  explicit StagingGuard(fs::path path) : path_(std::move(path)) {}
  ~StagingGuard() {
    // A failed removal is ignored here; what remains keeps its staging name, which
    // remove_staging_leftovers looks for.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  StagingGuard(const StagingGuard&) = delete;
  StagingGuard& operator=(const StagingGuard&) = delete;

 private:
  fs::path path_;
};

// The components of an archive name, or an error for a name that could leave
// the staging folder or is not plain.
Result<std::vector<std::string>> name_components(std::string_view name) {
  if (name.empty() || name.front() == '/') return fail("the package holds an absolute or empty name");
  std::vector<std::string> parts;
  std::size_t at = 0;
  // Empty and "." components are dropped, so "./bin//tool/" gives {bin, tool}, and "./" gives an
  // empty list, which stands for the root folder itself.
  while (at <= name.size()) {
    const auto slash = name.find('/', at);
    const std::string_view part = name.substr(at, slash == std::string_view::npos ? name.npos : slash - at);
    if (part == "..") return fail("the package holds a name with \"..\": " + std::string(name));
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return parts;
}

// Opens (making when missing) the folder `parts` below `root`, never
// following a link.
Result<UniqueFd> open_folder(int root, std::span<const std::string> parts) {
  // The root descriptor is duplicated so that current can be replaced on the way down while the
  // caller's own descriptor stays open.
  UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!current.valid()) return fail("cannot open the staging folder: " + errno_text(errno));
  for (const std::string& part : parts) {
    // An existing name is accepted because entries share folders. If it turns out to be a file or
    // a link, the openat below refuses it.
    if (::mkdirat(current.get(), part.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail("cannot make folder " + part + ": " + errno_text(errno));
    }
    UniqueFd next(::openat(current.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return fail("cannot open folder " + part + ": " + errno_text(errno));
    current = std::move(next);
  }
  return current;
}

Status write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  // write may take fewer bytes than asked, so the loop goes on from where it stopped: if 60 of 100
  // bytes were written, the next call gets the last 40.
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write: " + errno_text(errno));
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return Unit{};
}

Status sync_folder(int root, std::span<const std::string> parts) {
  auto folder = open_folder(root, parts);
  if (!folder) return fail(folder.error());
  // Folders are made 0700 while unpacking and get 0755 here. The fsync puts the folder's entries
  // on disk, which syncing the files in it does not guarantee.
  if (::fchmod(folder.value().get(), 0755) != 0 || ::fsync(folder.value().get()) != 0) {
    return fail("cannot settle a folder: " + errno_text(errno));
  }
  return Unit{};
}

// Unpacks `package` below the folder `root` (a new, empty staging folder).
Status unpack(int root, std::span<const unsigned char> package, const UnpackLimits& limits) {
  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) return fail("cannot read the package");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return fail(std::string("the package is not a .tar.gz: ") + archive_error_string(reader.get()));
  }
  // The set starts with the empty path, the staging folder itself. mkdtemp made it 0700, so it
  // must be settled even if no entry names it.
  std::set<std::vector<std::string>> folders{{}};
  std::size_t entries = 0;
  std::size_t total = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    const int next = archive_read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) break;
    if (next != ARCHIVE_OK) {
      const char* why = archive_error_string(reader.get());
      return fail(std::string("the package cannot be read: ") + (why != nullptr ? why : "damaged archive"));
    }
    if (++entries > limits.max_entries) return fail("the package holds too many entries");
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name != nullptr ? raw_name : "";
    auto parts = name_components(name);
    if (!parts) return fail(parts.error());
    const mode_t type = archive_entry_filetype(entry);
    const mode_t mode = archive_entry_perm(entry);
    // A hard link is recognised by its target, since its type alone may not give it away. Links,
    // devices and pipes all end the unpacking here, so the steps below handle only plain files and
    // folders.
    if (archive_entry_hardlink(entry) != nullptr || (type != AE_IFREG && type != AE_IFDIR)) {
      return fail("the package holds an entry that is not a plain file or folder: " + name);
    }
    if ((archive_entry_mode(entry) & (S_ISUID | S_ISGID | S_ISVTX)) != 0) {
      return fail("the package holds an entry with set-id bits: " + name);
    }
    if (type == AE_IFDIR) {
      auto folder = open_folder(root, parts.value());
      if (!folder) return fail(folder.error());
      folders.insert(std::move(parts).value());
      continue;
    }
    if (parts.value().empty()) return fail("the package holds a file without a name");
    const std::string leaf = parts.value().back();
    parts.value().pop_back();
    auto folder = open_folder(root, parts.value());
    if (!folder) return fail(folder.error());
    folders.insert(parts.value());
    // O_EXCL makes a second entry with the same name fail instead of overwriting the first. The
    // file stays 0600 until its contents are complete.
    UniqueFd file(::openat(folder.value().get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600));
    if (!file.valid()) return fail("cannot unpack " + name + ": " + errno_text(errno));
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written_to = 0;
    for (;;) {
      const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (read == ARCHIVE_EOF) break;
      if (read != ARCHIVE_OK) return fail("the package cannot be read at " + name);
      total += size;
      // The check counts unpacked data and comes before the write: with a limit of 100, blocks of
      // 60 and 50 fail at the second, with only 60 bytes written.
      if (total > limits.max_total_bytes) return fail("the package unpacks to more than the allowed size");
      // Sparse entries leave holes the archive does not carry.
      if (offset != written_to && ::lseek(file.get(), offset, SEEK_SET) < 0) {
        return fail("cannot unpack " + name + ": " + errno_text(errno));
      }
      if (auto status = write_all(file.get(), block, size); !status) return fail(name + ": " + status.error());
      // This is where a block without a gap would start next. After 512 bytes at offset 0, a block
      // at offset 4096 causes a seek, and the gap reads as zeros.
      written_to = offset + static_cast<la_int64_t>(size);
    }
    // Setting the length covers a hole at the end of the file, which no block reaches. Modes are
    // reduced to two: 0750 becomes 0755 and 0640 becomes 0644.
    if (::ftruncate(file.get(), archive_entry_size(entry)) != 0 ||
        ::fchmod(file.get(), (mode & 0111) != 0 ? 0755 : 0644) != 0 || ::fsync(file.get()) != 0) {
      return fail("cannot settle " + name + ": " + errno_text(errno));
    }
  }
  // Final modes and contents of every folder on disk.
  for (const auto& folder : folders) {
    if (auto status = sync_folder(root, folder); !status) return status;
  }
  return Unit{};
}

bool is_regular(int dir, const char* name, bool executable) {
  struct stat info {};
  // The link itself is examined, so a symbolic link does not count even when it leads to a regular
  // file.
  if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
  return !executable || (info.st_mode & S_IXUSR) != 0;
}

// Applied both to the folder being replaced and to the unpacked package, so a package lacking one
// of the three files is refused before the exchange.
Status check_release_folder(int dir, const std::string& what) {
  if (!is_regular(dir, std::string(kReleaseMarker).c_str(), false)) {
    return fail(what + " is not an installed release (no " + std::string(kReleaseMarker) + ")");
  }
  if (!is_regular(dir, std::string(kExecutableName).c_str(), true)) {
    return fail(what + " holds no executable " + std::string(kExecutableName));
  }
  if (!is_regular(dir, std::string(kExtensionFile).c_str(), false)) {
    return fail(what + " holds no web-process extension " + std::string(kExtensionFile));
  }
  return Unit{};
}

// The program's folder, opened for an install or a clean-up: its parent,
// its name there, and the lock beside it, held.
struct LockedFolder {
  fs::path folder;
  fs::path parent;
  std::string name;
  UniqueFd parent_fd;
  UniqueFd lock;
};

// The staging folders of `name` are ".<name>.staging-" and mkdtemp's six
// characters.
std::string staging_prefix(const std::string& name) { return "." + name + ".staging-"; }
constexpr std::size_t kStagingSuffixLength = 6;

Result<LockedFolder> lock_program_folder(const fs::path& app_dir) {
  LockedFolder locked;
  std::error_code ec;
  // Links are resolved first, so that the folder itself is exchanged and not a link leading to it.
  locked.folder = fs::canonical(app_dir, ec);
  if (ec) return fail("cannot find the program's folder " + app_dir.string() + ": " + ec.message());
  locked.parent = locked.folder.parent_path();
  locked.name = locked.folder.filename().string();
  if (locked.name.empty() || locked.parent == locked.folder) {
    return fail("the program's folder cannot be replaced: " + locked.folder.string());
  }
  locked.parent_fd = UniqueFd(::open(locked.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!locked.parent_fd.valid()) return fail("cannot open " + locked.parent.string() + ": " + errno_text(errno));

  {
    UniqueFd current(
        ::openat(locked.parent_fd.get(), locked.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!current.valid()) return fail("cannot open the program's folder: " + errno_text(errno));
    if (auto status = check_release_folder(current.get(), "the program's folder " + locked.folder.string());
        !status) {
      return fail(status.error());
    }
  }

  // One install at a time.
  const std::string lock_name = "." + locked.name + ".update-lock";
  // The lock file sits beside the folder, not in it, so the exchange does not move it. The release
  // check comes earlier, so no lock file appears beside a folder that is not a release.
  locked.lock =
      UniqueFd(::openat(locked.parent_fd.get(), lock_name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!locked.lock.valid()) return fail("cannot lock " + locked.parent.string() + ": " + errno_text(errno));
  if (::flock(locked.lock.get(), LOCK_EX | LOCK_NB) != 0) return fail("another update is being installed");
  return locked;
}

}  // namespace

Status install_release(const fs::path& app_dir, std::span<const unsigned char> package, const UnpackLimits& limits) {
  auto locked = lock_program_folder(app_dir);
  if (!locked) return fail(locked.error());
  const fs::path& parent = locked.value().parent;
  const std::string& name = locked.value().name;
  const UniqueFd& parent_fd = locked.value().parent_fd;

  // A rename cannot cross file systems, hence staging in the same parent. mkdtemp overwrites the
  // six X characters in place, so the path must be a mutable string.
  std::string staging_path = (parent / (staging_prefix(name) + "XXXXXX")).string();
  if (::mkdtemp(staging_path.data()) == nullptr) {
    return fail("cannot make a staging folder in " + parent.string() + ": " + errno_text(errno));
  }
  // Declared after locked, so it is destroyed before it, and the staging folder is removed while
  // the lock is still held.
  StagingGuard guard{fs::path(staging_path)};
  const std::string staging_name = fs::path(staging_path).filename().string();
  UniqueFd staging(::openat(parent_fd.get(), staging_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!staging.valid()) return fail("cannot open the staging folder: " + errno_text(errno));

  if (auto status = unpack(staging.get(), package, limits); !status) return status;
  if (auto status = check_release_folder(staging.get(), "the package"); !status) return status;

  // A plain rename cannot replace a folder that has contents, so the two names are exchanged. A
  // failure up to and including this call leaves the program's folder as it was.
  if (::renameat2(parent_fd.get(), staging_name.c_str(), parent_fd.get(), name.c_str(), RENAME_EXCHANGE) != 0) {
    return fail("cannot swap in the new release: " + errno_text(errno));
  }
  ::fsync(parent_fd.get());
  // The staging name now holds the old copy, which the guard removes.
  return Unit{};
}

Result<std::vector<std::string>> remove_staging_leftovers(const fs::path& app_dir) {
  // A build tree, or a folder an install is working beside, is left alone.
  auto locked = lock_program_folder(app_dir);
  if (!locked) return fail(locked.error());
  const std::string prefix = staging_prefix(locked.value().name);
  std::vector<std::string> removed;
  std::error_code ec;
  // An error while opening or advancing the listing ends the loop and is reported after it.
  for (fs::directory_iterator it(locked.value().parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    // For a program folder named app the prefix is ".app.staging-", 13 characters, so only names
    // of exactly 19 characters go further.
    if (!entry.starts_with(prefix) || entry.size() != prefix.size() + kStagingSuffixLength) continue;
    struct stat info {};
    if (::fstatat(locked.value().parent_fd.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
      continue;
    }
    std::error_code removal;
    fs::remove_all(it->path(), removal);
    // The first failed removal ends the pass, and the names already removed are not returned.
    if (removal) return fail("cannot remove " + it->path().string() + ": " + removal.message());
    removed.push_back(entry);
  }
  if (ec) return fail("cannot list " + locked.value().parent.string() + ": " + ec.message());
  return removed;
}

}  // namespace shell::updater
