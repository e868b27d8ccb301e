#pragma once
// The web UI's files compiled into the executable: Brotli-compressed entries
// keyed by URL path, plus the script hashes the local server adds to each
// page's content-security policy.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace shell {

struct AssetEntry {
  std::string_view key;  // "/index.html", "/icon Pavix-Music.png", ...
  std::span<const unsigned char> brotli;
  std::size_t size = 0;  // decompressed size, a capacity hint
};

struct PageInlineHashes {
  std::string_view page;  // "/index.html"
  std::span<const std::string_view> hashes;  // "'sha256-...'" in document order
};

// What the build-time generator emits; all storage is static.
struct AssetRecord {
  std::span<const AssetEntry> entries;
  std::span<const std::string_view> global_script_hashes;
  std::span<const PageInlineHashes> inline_hashes;
};

// Placeholder put into the nonce attribute of each style element at build
// time; the server replaces it with a fresh nonce per response.
inline constexpr std::string_view kStyleNoncePlaceholder = "__PAVIX_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__PAVIX_SCRIPT_NONCE__";

class Assets {
 public:
  explicit Assets(AssetRecord record);

  [[nodiscard]] bool contains(std::string_view key) const;
  // Decompressed bytes of an entry, or nothing when the key is unknown.
  [[nodiscard]] std::optional<std::string> get(std::string_view key) const;
  // The global script hashes followed by the page's inline-script hashes.
  [[nodiscard]] std::vector<std::string_view> hashes_for_page(std::string_view key) const;
  [[nodiscard]] std::size_t size() const { return by_key_.size(); }

 private:
  AssetRecord record_;
  std::unordered_map<std::string_view, const AssetEntry*> by_key_;
};

}  // namespace shell
