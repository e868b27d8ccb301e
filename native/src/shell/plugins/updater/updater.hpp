#pragma once
// The self-updater, made per use from its settings: asks the update endpoints
// for the release manifest, and downloads, verifies and installs the package
// of a newer release.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"
#include "shell/http_client.hpp"
#include "shell/plugins/updater/release.hpp"
#include "shell/result.hpp"

namespace shell::updater {

inline constexpr std::size_t kMaxPackageBytes = std::size_t{256} * 1024 * 1024;

struct UpdaterOptions {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of a minisign public-key file
  SemVer current_version;
  std::string target = std::string(kTarget);
  std::filesystem::path app_dir;  // the folder the program runs from
  bool loopback_only = false;
  // True once the application is ending: transfers stop, nothing is installed.
  std::function<bool()> cancelled;
  std::size_t max_manifest_bytes = kMaxManifestBytes;
  std::size_t max_package_bytes = kMaxPackageBytes;
  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds stall_time{30};
  // A check, every endpoint and redirect included, ends within this time.
  std::chrono::milliseconds check_time{60'000};
  // A download may take `check_time` plus the time the largest allowed
  // package takes at this rate (256 MiB: about 35 minutes).
  std::size_t download_floor_bytes_per_second = 128 * 1024;
  // Redirects followed at most per request (see check_update_redirect).
  int max_redirects = 5;
};

struct Update {
  std::string version;
  std::string current_version;
  std::optional<std::string> body;  // the release notes
  Url url;
  std::string signature;  // Base64 of the .minisig file
};

using ChunkCallback = HttpChunkCallback;
using FinishedCallback = std::function<void()>;

class Updater {
 public:
  // Fails when the settings are unusable: no endpoint, an endpoint that is
  // not https (http only to loopback), or no target for this build.
  static Result<Updater> make(UpdaterOptions options);

  // Each endpoint in turn until one answers: 204 is no update, another
  // non-success status or an unreadable manifest fails (the last failure is
  // reported). An update is a release of strictly greater precedence than the
  // running version; it must have a package for the target.
  [[nodiscard]] Result<std::optional<Update>> check() const;

  // Downloads the package into memory, verifies it against the public key
  // and the release rules, then installs it. Nothing is unpacked before the
  // whole package has verified.
  [[nodiscard]] Status download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                            const FinishedCallback& on_finished) const;

  // The download and verification alone (what `download_and_install` does
  // before installing): the verified package bytes.
  [[nodiscard]] Result<std::string> download_verified(const Update& update, const ChunkCallback& on_chunk,
                                                      const FinishedCallback& on_finished) const;

  [[nodiscard]] const UpdaterOptions& options() const { return options_; }

 private:
  explicit Updater(UpdaterOptions options, std::vector<Url> endpoints)
      : options_(std::move(options)), endpoints_(std::move(endpoints)) {}
  [[nodiscard]] std::string user_agent() const;

  UpdaterOptions options_;
  std::vector<Url> endpoints_;
};

// Verifies a downloaded package: its minisign signature against the key, and
// a trusted comment naming the release's version and the target.
Status verify_package(std::string_view pubkey_base64, std::string_view signature_base64, std::string_view version,
                      std::string_view target, std::span<const unsigned char> package);

}  // namespace shell::updater
