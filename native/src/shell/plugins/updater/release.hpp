#pragma once
// What a release is to the self-updater: the manifest the update endpoint
// answers, the rules for the addresses it may reach, and what the signed
// trusted comment of a package must say.
//
// Manifest: {"version": "1.0.4", "notes": "...", "pub_date": "...",
//            "platforms": {"linux-x86_64": {"url": "...", "signature": "..."}}}
// `signature` is the Base64 of the package's minisign signature file.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/context.hpp"
#include "shell/result.hpp"

namespace shell::updater {

// The target this build installs; empty where no package kind is known.
#if defined(__linux__) && defined(__x86_64__)
inline constexpr std::string_view kTarget = "linux-x86_64";
#else
inline constexpr std::string_view kTarget = "";
#endif

inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

struct PlatformPackage {
  std::string url;
  std::string signature;  // Base64 of the .minisig file
};

struct ReleaseManifest {
  std::string version_text;
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, PlatformPackage, std::less<>> platforms;
};

Result<ReleaseManifest> parse_manifest(std::string_view body);

// An address the updater may ask: https, or http to a loopback host (the
// stand-in of tests and local runs). With `loopback_only` (test runs of the
// program) only loopback hosts are admitted, whatever the scheme.
Result<Url> parse_update_url(std::string_view text, bool loopback_only);

// Where the update host may redirect a request: to an address
// `parse_update_url` admits, and from a host that is not loopback only to
// another such host (so to https alone). Plain-http loopback targets are thus
// reached only from a loopback stand-in, as in test and local builds.
Result<Url> check_update_redirect(const Url& from, std::string_view to, bool loopback_only);

// The signed trusted comment must name the release's version and the target
// ("version:1.0.4 target:linux-x86_64", words separated by spaces or tabs),
// so that a signed package can never be offered as another release.
Status check_trusted_comment(std::string_view comment, std::string_view version, std::string_view target);

}  // namespace shell::updater
