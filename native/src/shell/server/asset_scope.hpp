#pragma once
// The asset protocol's path handling: decode "http://asset.localhost/<path
// percent-encoded as one URI component>", resolve every link, and admit only
// regular files below one of the scope's folders. Nothing is read before the
// check has passed.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"
#include "shell/unique_fd.hpp"

namespace shell {

inline constexpr std::string_view kAssetHost = "asset.localhost";

// Whether an authority (a Host header) is "asset.localhost" with an optional
// decimal port, the name compared without regard to case.
bool is_asset_authority(std::string_view authority);

// The scope's folders, each admitting every file at any depth below it (the
// globs "$HOME/**", "$AUDIO/**", ... once their folder is known).
class AssetScope {
 public:
  AssetScope() = default;
  // Canonicalises each folder with its links resolved; a folder that is not
  // absolute or does not exist is left out.
  static AssetScope from_folders(const std::vector<std::filesystem::path>& folders);

  // Whether a canonical path lies strictly below one of the folders,
  // compared component by component ("/home/ab" is not below "/home/a").
  [[nodiscard]] bool contains(const std::filesystem::path& canonical) const;
  [[nodiscard]] const std::vector<std::filesystem::path>& folders() const { return folders_; }

 private:
  std::vector<std::filesystem::path> folders_;
};

// The file path carried by an asset request target: either the origin form
// "/<encoded>" or the absolute form "http://asset.localhost[:port]/<encoded>".
// Query and fragment are dropped. Fails on a bad percent-encoding, a NUL
// byte, text that is not UTF-8, or a path that is not absolute.
Result<std::string> decode_asset_target(std::string_view target);

struct AssetPath {
  std::filesystem::path requested;  // as decoded
  std::filesystem::path canonical;  // links resolved
};

// Canonicalises a decoded path (it must exist) and admits it only when it is a
// regular file inside the scope.
Result<AssetPath> check_asset_path(const AssetScope& scope, std::string_view decoded);

struct AssetFile {
  AssetPath path;
  UniqueFd fd;
  std::uint64_t size = 0;
};

// Decodes, checks and opens the file of a request target. The file opened is
// verified to be the very file that was checked, so a link swapped in
// between cannot lead outside the scope.
Result<AssetFile> open_asset(const AssetScope& scope, std::string_view target);

}  // namespace shell
