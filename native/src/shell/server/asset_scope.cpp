/*
 * Takes an asset request from its raw target to an open file descriptor. The target is decoded to
 * an absolute path, the path is resolved to its canonical form and checked against the scope's
 * folders, and the file is then opened and checked once more through its descriptor. Each stage
 * passes on its error text and stops the ones after it. The scope compares canonical paths only,
 * so links must be resolved before it is asked.
 */
#include "shell/server/asset_scope.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#include "shell/utf8.hpp"
#include "shell/ascii.hpp"

namespace shell {
namespace fs = std::filesystem;

namespace {
using shell::ascii::hex_value;

// The casts matter: `std::tolower` is undefined for negative values, which a plain char can hold
// for bytes above 0x7f.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<struct stat> stat_of(const char* path) {
  struct stat info {};
  if (::stat(path, &info) != 0) return std::nullopt;
  return info;
}

}  // namespace

bool is_asset_authority(std::string_view authority) {
  const auto colon = authority.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    // A colon must be followed by one to five digits, so "asset.localhost:" is refused and
    // "asset.localhost:3001" passes.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    authority = authority.substr(0, colon);
  }
  return iequals(authority, kAssetHost);
}

// Unusable folders are skipped without an error, so the result may have no folders at all, and
// such a scope admits nothing.
AssetScope AssetScope::from_folders(const std::vector<fs::path>& folders) {
  AssetScope scope;
  for (const auto& folder : folders) {
    if (!folder.is_absolute()) continue;
    std::error_code ec;
    fs::path canonical = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(canonical, ec) || ec) continue;
    scope.folders_.push_back(std::move(canonical));
  }
  return scope;
}

bool AssetScope::contains(const fs::path& canonical) const {
  if (!canonical.is_absolute()) return false;
  // Walks both paths together. For the folder "/home/a", the path "/home/a/x.mp3" has "x.mp3" left
  // over and is inside; "/home/a" has nothing left and is not.
  return std::any_of(folders_.begin(), folders_.end(), [&](const fs::path& folder) {
    auto file_it = canonical.begin();
    for (const auto& part : folder) {
      if (part.empty()) continue;  // a trailing separator
      if (file_it == canonical.end() || *file_it != part) return false;
      ++file_it;
    }
    return file_it != canonical.end();
  });
}

Result<std::string> decode_asset_target(std::string_view target) {
  constexpr std::string_view kScheme = "http://";
  if (target.size() >= kScheme.size() && iequals(target.substr(0, kScheme.size()), kScheme)) {
    target.remove_prefix(kScheme.size());
    const auto slash = target.find('/');
    if (slash == std::string_view::npos || !is_asset_authority(target.substr(0, slash))) {
      return fail("not an asset URL");
    }
    target.remove_prefix(slash);
  }
  if (!target.starts_with('/')) return fail("not an asset URL");
  // Drops the URL's own slash; the path brings its own in encoded form, so "/%2Fmusic%2Fa.mp3"
  // decodes to "/music/a.mp3".
  target.remove_prefix(1);
  // Cut before decoding, so an encoded "%3F" or "%23" stays part of the file name.
  target = target.substr(0, target.find_first_of("?#"));

  std::string decoded;
  decoded.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      decoded.push_back(target[i]);
      continue;
    }
    // Both digits must lie within the target, so a "%2" at its end is refused. For "%2F" the
    // values 2 and 15 give 47, the slash.
    const int hi = i + 2 < target.size() ? hex_value(target[i + 1]) : -1;
    const int lo = i + 2 < target.size() ? hex_value(target[i + 2]) : -1;
    if (hi < 0 || lo < 0) return fail("invalid percent-encoding in asset path");
    decoded.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // System calls take the path as a C string and would stop at a NUL, naming another file than the
  // one decoded.
  if (decoded.find('\0') != std::string::npos) return fail("NUL byte in asset path");
  if (!is_valid_utf8(decoded)) return fail("asset path is not UTF-8");
  if (!decoded.starts_with('/')) return fail("asset path is not absolute");
  return decoded;
}

Result<AssetPath> check_asset_path(const AssetScope& scope, std::string_view decoded) {
  if (decoded.find('\0') != std::string_view::npos || !decoded.starts_with('/')) {
    return fail("invalid asset path");
  }
  const fs::path requested{std::string(decoded)};
  std::error_code ec;
  fs::path canonical = fs::canonical(requested, ec);  // realpath: every link resolved
  if (ec) return fail("asset not found");
  const auto info = stat_of(canonical.c_str());
  if (!info || !S_ISREG(info->st_mode)) return fail("asset is not a regular file");
  // Tests the resolved path and not the requested one, so ".." parts and links count by where they
  // lead.
  if (!scope.contains(canonical)) return fail("asset path outside the scope");
  return AssetPath{requested, std::move(canonical)};
}

Result<AssetFile> open_asset(const AssetScope& scope, std::string_view target) {
  auto decoded = decode_asset_target(target);
  if (!decoded) return Error{decoded.error()};
  auto checked = check_asset_path(scope, decoded.value());
  if (!checked) return Error{checked.error()};
  // The path had no link when it was checked, but one may have been put in
  // since: open without following a final link, then ask the kernel where
  // the opened file really is and check that place again.
  UniqueFd fd(::open(checked.value().canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  // O_NONBLOCK keeps the open from waiting if a FIFO has taken the file's place; the type check on
  // the descriptor then refuses it.
  if (!fd.valid()) return fail("asset cannot be opened");
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return fail("asset is not a regular file");
  std::error_code ec;
  // The link names the place of the opened file itself. If the file has been deleted meanwhile,
  // the kernel adds a suffix to the name, and the comparison below fails.
  const fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd.get()), ec);
  if (ec || real != checked.value().canonical || !scope.contains(real)) {
    return fail("asset changed while it was opened");
  }
  return AssetFile{std::move(checked).value(), std::move(fd), static_cast<std::uint64_t>(opened.st_size)};
}

}  // namespace shell
