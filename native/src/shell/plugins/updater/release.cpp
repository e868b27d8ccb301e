/*
 * Holds the updater's rules for what it accepts from outside: the manifest's shape, the addresses
 * it may contact or be redirected to, and the words a signed comment must contain. The functions
 * keep no state and do no network access; each takes text and answers a parsed value or a message.
 * The redirect rule builds on the address rule, and both rest on the same loopback test.
 */
#include "shell/plugins/updater/release.hpp"

#include <nlohmann/json.hpp>

namespace shell::updater {
namespace {

bool is_loopback_host(std::string_view host) {
  if (host == "localhost") return true;
  // 127.0.0.0/8 in dotted form.
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

// A missing key and a null both succeed with an empty optional; a value of another type fails, so
// callers can tell "not given" from "malformed".
Result<std::optional<std::string>> optional_text(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return fail(std::string("the release manifest's `") + key + "` is not a text");
  return std::optional<std::string>(found->get<std::string>());
}

}  // namespace

Result<ReleaseManifest> parse_manifest(std::string_view body) {
  if (body.size() > kMaxManifestBytes) return fail("the release manifest is larger than 1 MiB");
  // The false turns exceptions off: bad JSON comes back as a discarded value, tested next.
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded()) return fail("the release manifest is not valid JSON");
  if (!json.is_object()) return fail("the release manifest is not a JSON object");
  ReleaseManifest manifest;
  const auto version = json.find("version");
  if (version == json.end() || !version->is_string()) return fail("the release manifest has no `version` text");
  // The original text is kept beside the parsed version because the signed comment is later
  // compared with it character by character.
  manifest.version_text = version->get<std::string>();
  auto parsed = parse_semver(manifest.version_text);
  if (!parsed) return fail("the release manifest's " + parsed.error());
  manifest.version = std::move(parsed).value();

  auto notes = optional_text(json, "notes");
  if (!notes) return fail(notes.error());
  manifest.notes = std::move(notes).value();
  auto pub_date = optional_text(json, "pub_date");
  if (!pub_date) return fail(pub_date.error());
  manifest.pub_date = std::move(pub_date).value();

  const auto platforms = json.find("platforms");
  if (platforms == json.end() || !platforms->is_object()) {
    return fail("the release manifest has no `platforms` object");
  }
  // Each entry is checked, not just the one for this build, so one malformed platform refuses the
  // whole manifest. The addresses are stored as plain text here and still have to pass
  // parse_update_url before use.
  for (const auto& [target, entry] : platforms->items()) {
    const auto url = entry.is_object() ? entry.find("url") : entry.end();
    const auto signature = entry.is_object() ? entry.find("signature") : entry.end();
    if (!entry.is_object() || url == entry.end() || !url->is_string() || signature == entry.end() ||
        !signature->is_string()) {
      return fail("the release manifest's platform `" + target + "` needs `url` and `signature` texts");
    }
    manifest.platforms.emplace(target, PlatformPackage{url->get<std::string>(), signature->get<std::string>()});
  }
  return manifest;
}

Result<Url> parse_update_url(std::string_view text, bool loopback_only) {
  auto url = parse_url(text);
  if (!url) return fail(url.error());
  const bool loopback = is_loopback_host(url.value().host);
  if (url.value().scheme != "https" && !(url.value().scheme == "http" && loopback)) {
    return fail("the address " + std::string(text) + " is not https");
  }
  if (loopback_only && !loopback) return fail("the address " + std::string(text) + " is not on loopback");
  return url;
}

Result<Url> check_update_redirect(const Url& from, std::string_view to, bool loopback_only) {
  auto url = parse_update_url(to, loopback_only);
  if (!url) return url;
  // Without this a remote host could steer the request to a service on the user's own machine,
  // since parse_update_url alone admits loopback.
  if (!is_loopback_host(from.host) && is_loopback_host(url.value().host)) {
    return fail("the address " + std::string(to) + " is on loopback");
  }
  return url;
}

Status check_trusted_comment(std::string_view comment, std::string_view version, std::string_view target) {
  bool names_version = false;
  bool names_target = false;
  std::size_t at = 0;
  // Takes one word per round, and words with other prefixes are skipped. In "timestamp:1
  // version:1.0.4 target:linux-x86_64" the first word is passed over and the other two set the
  // flags.
  while (at < comment.size()) {
    const auto start = comment.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const auto end = comment.find_first_of(" \t", start);
    const std::string_view word = comment.substr(start, end == std::string_view::npos ? comment.npos : end - start);
    if (word.starts_with("version:")) {
      // Every version word must agree: no second word can override the first.
      if (word.substr(8) != version) return fail("the package is signed for version " + std::string(word.substr(8)) +
                                                 ", not " + std::string(version));
      names_version = true;
    } else if (word.starts_with("target:")) {
      if (word.substr(7) != target) return fail("the package is signed for target " + std::string(word.substr(7)) +
                                                ", not " + std::string(target));
      names_target = true;
    }
    at = end == std::string_view::npos ? comment.size() : end;
  }
  // A comment without these words is refused, not taken as matching; an empty comment ends here.
  if (!names_version) return fail("the package's signed comment names no version");
  if (!names_target) return fail("the package's signed comment names no target");
  return Unit{};
}

}  // namespace shell::updater
