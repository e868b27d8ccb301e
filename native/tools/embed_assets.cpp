// embed-assets <export dir> <out.cpp> <function name>
// Writes the web export as a compiled asset table (see asset_source.hpp).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "asset_source.hpp"

// Collects the export, generates the source in memory and only then touches the disk, so a failure
// in the first two steps leaves an existing output as it was. Exits with 2 for wrong usage and 1
// for a failed step.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed-assets <export dir> <out.cpp> <function name>\n");
    return 2;
  }
  auto collected = asset_tool::collect_export(argv[1]);
  if (!collected) {
    std::fprintf(stderr, "embed-assets: %s\n", collected.error().c_str());
    return 1;
  }
  auto source = asset_tool::generate_asset_source(collected.value(), argv[3]);
  if (!source) {
    std::fprintf(stderr, "embed-assets: %s\n", source.error().c_str());
    return 1;
  }
  const std::string out_path = argv[2];
  // Kept beside the output so that the rename stays within one file system.
  const std::string temp_path = out_path + ".tmp";
  std::error_code error;
  // The error is not checked: a folder that is really missing makes the open below fail.
  std::filesystem::create_directories(std::filesystem::path(out_path).parent_path(), error);
  {
    std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
    out << source.value();
    // Also catches a failed open or write, since the stream keeps its error state.
    if (!out.flush()) {
      std::fprintf(stderr, "embed-assets: cannot write %s\n", temp_path.c_str());
      return 1;
    }
  }
  if (std::rename(temp_path.c_str(), out_path.c_str()) != 0) {
    std::fprintf(stderr, "embed-assets: cannot replace %s\n", out_path.c_str());
    return 1;
  }
  std::size_t scripts = collected.value().script_hashes.size();
  std::printf("embed-assets: %zu entries, %zu script hashes\n", collected.value().assets.size(),
              scripts);
  return 0;
}
