// Times the updater's signature check of one package (parse key and
// signature, BLAKE2b-512 prehash, Ed25519, trusted-comment rules) over a
// file already in memory, as the updater holds a download.
//   update_verify_bench KEY.pub PACKAGE RUNS
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/plugins/updater/minisign.hpp"
#include "shell/plugins/updater/release.hpp"

static std::string slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string key_text = slurp(argv[1]);
  const std::string package_text = slurp(argv[2]);
  const std::string signature_text = slurp((std::string(argv[2]) + ".minisig").c_str());
  const std::vector<unsigned char> package(package_text.begin(), package_text.end());
  const int runs = std::stoi(argv[3]);
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto key = shell::minisign::parse_public_key(key_text);
    auto signature = shell::minisign::parse_signature(signature_text);
    if (!key || !signature) return 1;
    if (!shell::minisign::verify(key.value(), signature.value(), package)) return 1;
    if (!shell::updater::check_trusted_comment(signature.value().trusted_comment, "1.0.4", "linux-x86_64")) return 1;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  std::printf("%.1f\n", best);
  return 0;
}
