/*
 * Finds, downloads and installs a newer release. An Updater is built by make, which parses the
 * endpoints once; check asks them in order and may answer an Update, which the caller passes to
 * the download methods. Those repeat the version test, fetch the package into memory, verify its
 * signature and signed comment, and only then hand the bytes to the installer. The methods are
 * const and keep nothing between calls, so the Update carries all that the second stage needs from
 * the first.
 */
#include "shell/plugins/updater/updater.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <chrono>
#include <utility>

#include "shell/logging.hpp"
#include "shell/http_client.hpp"
#include "shell/plugins/updater/install.hpp"
#include "shell/plugins/updater/minisign.hpp"

namespace shell::updater {
namespace {

constexpr std::string_view kLogTarget = "pavix_shell::updater";

bool success(long status) { return status >= 200 && status < 300; }

// A view without a copy: the string must outlive the span and stay unchanged while it is in use.
std::span<const unsigned char> bytes(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// What every request of the updater shares: its caps, stall limit and
// redirect rule; `deadline` bounds the whole of the check or the download.
HttpOptions http_options(const UpdaterOptions& options, std::string user_agent, std::size_t max_bytes,
                         std::chrono::steady_clock::time_point deadline) {
  HttpOptions http;
  http.user_agent = std::move(user_agent);
  http.max_body_bytes = max_bytes;
  http.connect = options.connect_timeout;
  http.total = std::chrono::milliseconds::zero();
  http.stall_time = options.stall_time;
  http.deadline = deadline;
  http.max_redirects = options.max_redirects;
  // The flag is captured by value, so the callback doesn't depend on the lifetime of `options`. It
  // returns the address rebuilt from its parsed form, so the one that was checked is the one
  // handed back.
  http.check_redirect = [loopback_only = options.loopback_only](std::string_view from,
                                                                std::string_view to) -> Result<std::string> {
    auto source = parse_url(from);
    if (!source) return fail(source.error());
    auto next = check_update_redirect(source.value(), to, loopback_only);
    if (!next) return fail(next.error());
    return next.value().text();
  };
  return http;
}

// A GET's answer, or why there is none.
Result<HttpOutcome> fetch(HttpClient& client, const Url& url, std::string_view accept,
                          const HttpChunkCallback& on_chunk = {}) {
  auto outcome = client.get(url.text(), {"Accept: " + std::string(accept)}, on_chunk);
  // An answer with any status counts as success here; callers judge the status themselves, since
  // check gives 204 a meaning of its own.
  if (outcome.kind != HttpOutcome::Kind::kAnswered) {
    return fail("request to " + outcome.address + " failed: " + outcome.error);
  }
  return outcome;
}

}  // namespace

Result<Updater> Updater::make(UpdaterOptions options) {
  if (options.endpoints.empty()) return fail("no update endpoint is configured");
  if (options.target.empty()) return fail("this build has no update target");
  std::vector<Url> endpoints;
  // All endpoints are parsed up front, so a single bad one fails the construction even if an
  // earlier one would have answered. Their order is kept and is the order check asks them in.
  for (const std::string& text : options.endpoints) {
    auto url = parse_update_url(text, options.loopback_only);
    if (!url) return fail(url.error());
    endpoints.push_back(std::move(url).value());
  }
  return Updater(std::move(options), std::move(endpoints));
}

std::string Updater::user_agent() const { return "pavix-music/" + to_string(options_.current_version) + " updater"; }

Result<std::optional<Update>> Updater::check() const {
  // One deadline for the whole check: a host that trickles its answer, or
  // several slow endpoints, cannot keep the caller waiting for long.
  HttpClient client(http_options(options_, user_agent(), options_.max_manifest_bytes,
                                 std::chrono::steady_clock::now() + options_.check_time),
                    options_.cancelled);

  // make refuses an empty endpoint list, so the loop runs at least once and each `continue`
  // records its reason before moving on.
  std::string last_error;
  for (const Url& endpoint : endpoints_) {
    auto response = fetch(client, endpoint, "application/json");
    if (!response) {
      last_error = response.error();
      continue;
    }
    const long status = response.value().status;
    // Has to come before the general success test, because 204 is also a 2xx status but brings no
    // manifest to parse. It ends the search; later endpoints are not asked.
    if (status == 204) return std::optional<Update>();
    if (!success(status)) {
      logging::get(kLogTarget)->warn("update endpoint {} answered with status {}", endpoint.text(), status);
      last_error = "the update endpoint " + endpoint.text() + " answered with status " + std::to_string(status);
      continue;
    }
    const auto& body = response.value().body;
    auto manifest = parse_manifest(body);
    if (!manifest) {
      last_error = manifest.error();
      continue;
    }
    // With 1.0.4 running, a manifest for 1.0.4 or 1.0.3 means no update. Testing this before the
    // package lookup keeps an old release that lacks this target from being reported as an error.
    if (precedence(manifest.value().version, options_.current_version) <= 0) return std::optional<Update>();
    const auto package = manifest.value().platforms.find(options_.target);
    // Once a readable manifest names a newer release, problems with it are final: the failures
    // from here on return at once instead of trying the next endpoint.
    if (package == manifest.value().platforms.end()) {
      return fail("the release " + manifest.value().version_text + " has no package for the target " +
                  options_.target);
    }
    auto url = parse_update_url(package->second.url, options_.loopback_only);
    if (!url) return fail("the release's package: " + url.error());
    // The signature is passed on as received; nothing has checked it yet, and verify_package does
    // so after the download.
    return std::optional<Update>(Update{manifest.value().version_text, to_string(options_.current_version),
                                        manifest.value().notes, std::move(url).value(), package->second.signature});
  }
  return fail(last_error);
}

Status verify_package(std::string_view pubkey_base64, std::string_view signature_base64, std::string_view version,
                      std::string_view target, std::span<const unsigned char> package) {
  auto key = minisign::parse_public_key_base64(pubkey_base64);
  if (!key) return fail(key.error());
  auto signature = minisign::parse_signature_base64(signature_base64);
  if (!signature) return fail(signature.error());
  // The order matters: the comment can be relied on only once the global signature has covered it,
  // so its words are read after verify succeeds.
  if (auto verified = minisign::verify(key.value(), signature.value(), package); !verified) return verified;
  return check_trusted_comment(signature.value().trusted_comment, version, target);
}

Result<std::string> Updater::download_verified(const Update& update, const ChunkCallback& on_chunk,
                                                              const FinishedCallback& on_finished) const {
  // No rollback: the release must be newer than what runs, whatever the
  // manifest was when the update was found.
  auto version = parse_semver(update.version);
  if (!version) return fail(version.error());
  if (precedence(version.value(), options_.current_version) <= 0) {
    return fail("the release " + update.version + " is not newer than " + to_string(options_.current_version));
  }
  // The download's deadline grows with the largest package allowed.
  const auto floor_rate = std::max<std::size_t>(options_.download_floor_bytes_per_second, 1);
  const auto transfer_time = std::chrono::seconds(options_.max_package_bytes / floor_rate);
  HttpClient client(http_options(options_, user_agent(), options_.max_package_bytes,
                                 std::chrono::steady_clock::now() + options_.check_time + transfer_time),
                    options_.cancelled);
  // `on_chunk` runs during the transfer, before any signature check, so it suits progress display
  // and not use of the data.
  auto response = fetch(client, update.url, "application/octet-stream", on_chunk);
  if (!response) return fail(response.error());
  if (!success(response.value().status)) {
    return fail("Download request failed with status: " + std::to_string(response.value().status));
  }
  // Signals the end of the transfer, not a good package: verification follows and may still fail.
  if (on_finished) on_finished();
  auto package = std::move(response.value().body);
  // Passes the same version text that was found newer above. A manifest that claims 1.0.5 but
  // points to a package signed for 1.0.3 therefore fails here.
  if (auto verified = verify_package(options_.pubkey, update.signature, update.version, options_.target, bytes(package));
      !verified) {
    return fail(verified.error());
  }
  return package;
}

Status Updater::download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                     const FinishedCallback& on_finished) const {
  auto package = download_verified(update, on_chunk, on_finished);
  if (!package) return fail(package.error());
  // The last point at which an ending application can stop the update, as install_release is given
  // no cancel callback. An unset callback means no cancellation.
  if (options_.cancelled && options_.cancelled()) return fail("the application is ending");
  return install_release(options_.app_dir, bytes(package.value()));
}

}  // namespace shell::updater
