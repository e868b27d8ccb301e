#pragma once
// Installs a release on Linux. The program runs from one folder holding the
// executable "pavix-music", its web-process extension folder "webext" and the
// marker file ".pavix-release"; a release package is that folder packed as a
// .tar.gz (entries at the archive's root, "./" prefixes allowed).
//
// The package is unpacked into a private staging folder beside the program's
// folder, admitting only regular files and folders with plain names, then the
// two folders are swapped in one step (renameat2 with RENAME_EXCHANGE) and the
// old copy is removed, all under a lock beside the folder. A folder without the
// marker (a build tree) is never replaced; on any failure nothing is.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace shell::updater {

inline constexpr std::string_view kExecutableName = "pavix-music";
inline constexpr std::string_view kExtensionFolder = "webext";
inline constexpr std::string_view kExtensionFile = "webext/pavix_asset_extension.so";
inline constexpr std::string_view kReleaseMarker = ".pavix-release";

struct UnpackLimits {
  std::size_t max_entries = 10000;
  std::size_t max_total_bytes = std::size_t{1} << 30;
};

// `package` is the verified .tar.gz; `app_dir` the folder the program runs from.
Status install_release(const std::filesystem::path& app_dir, std::span<const unsigned char> package,
                       const UnpackLimits& limits = {});

// Removes what an install cut short (the process killed) left beside the
// program's folder: its staging folders, which hold either the unpacked
// release or, after the swap, the old copy. Only for an installed release,
// only real folders of the exact staging name form, and not while an install
// holds the lock. Answers the names removed.
Result<std::vector<std::string>> remove_staging_leftovers(const std::filesystem::path& app_dir);

}  // namespace shell::updater
