#pragma once
// Build-time generator of the embedded asset table: walks a static export and
// writes C++ source holding every file Brotli-compressed, the hashes of every
// script file and the hashes of each page's inline scripts.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace asset_tool {

struct CollectedAsset {
  std::string key;       // "/" + path below the export with "/" separators
  std::string contents;  // bytes as served (pages rewritten)
  std::vector<std::string> inline_hashes;  // pages only
  bool is_page = false;
};

struct CollectedExport {
  std::vector<CollectedAsset> assets;       // in key order
  std::vector<std::string> script_hashes;   // one per ".js" file, in key order
};

// Reads every regular file below `dir` in byte order of its key; pages are
// rewritten with the style-nonce placeholder.
shell::Result<CollectedExport> collect_export(const std::filesystem::path& dir);

// The generated translation unit defining `shell::AssetRecord function_name()`.
// Same input, same bytes.
shell::Result<std::string> generate_asset_source(const CollectedExport& collected,
                                                 std::string_view function_name);

}  // namespace asset_tool
