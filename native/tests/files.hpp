#pragma once
// Files of the tests: whole reads and writes, and the small web export that
// stands in for the web UI.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

inline const std::filesystem::path kFixtureWebOut = std::filesystem::path(PAVIX_FIXTURES_DIR) / "web-out";

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the file whole, making its folders first.
inline void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace test_support
