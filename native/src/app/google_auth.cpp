/*
 * Starts a Google sign-in and holds the helpers it is built from. open_google_auth opens a
 * loopback listener, derives the redirect address from its port, makes a PKCE pair, reads the
 * client settings and endpoints, and sends the browser to the resulting URL. Only the challenge
 * goes into that URL; the verifier, the secret and the listener are handed to the callback task.
 * The listener has to be ready before the browser opens, since the redirect may come at any moment
 * after that.
 */
#include "app/google_auth.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include <openssl/rand.h>
#include <openssl/sha.h>

#include "app/google_callback.hpp"
#include "google_oauth_settings.hpp"
#include "shell/app.hpp"
#include "shell/logging.hpp"
#include "shell/unique_fd.hpp"
#include "shell/utf8.hpp"

namespace app {
namespace {

constexpr std::size_t kVerifierRandomBytes = 64;
constexpr std::size_t kClientIdShownChars = 12;

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

using shell::errno_text;

}  // namespace

// Bytes that are not valid UTF-8 count as unset, so callers use their fallback instead of passing
// them into URLs or logs.
std::optional<std::string> readable_env(const char* name) {
  auto value = env_value(name);
  if (!value || !shell::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

std::string frontend_base_url() {
  return readable_env(kFrontendUrlVariable).value_or(std::string(kDefaultFrontendBaseUrl));
}

shell::Result<OAuthConfig> load_oauth_config() {
  OAuthConfig config;
  // value_or steps in only for an unset or unreadable variable: one set to nothing overrides the
  // build's id and ends in the failure below.
  config.client_id = readable_env(kClientIdVariable).value_or(std::string(google_oauth::kClientId));
  config.client_secret = readable_env(kClientSecretVariable).value_or(std::string(google_oauth::kClientSecret));
  if (config.client_id.empty()) return shell::fail("Google OAuth not configured: set GOOGLE_OAUTH_CLIENT_ID");
  if (config.client_secret.empty()) return shell::fail("Google OAuth not configured: set GOOGLE_CLIENT_SECRET");
  return config;
}

bool acceptable_endpoint(std::string_view url, bool loopback_allowed) {
  // The authority runs to the first '/', '?' or '#', or to the end of the text. An '@' in it is
  // refused because what stands before it is user information, not the host: in "a@b/token" the
  // host is b.
  const auto authority_ok = [&](std::string_view rest) {
    const auto end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    return !authority.empty() && authority.find('@') == std::string_view::npos;
  };
  if (url.starts_with("https://")) return authority_ok(url.substr(8));
  if (!loopback_allowed || !url.starts_with("http://")) return false;
  const std::string_view rest = url.substr(7);
  for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
    if (!rest.starts_with(host)) continue;
    const std::string_view after = rest.substr(host.size());
    // The host must end here, so "localhost:8080/token" matches while "localhosts/token" does not.
    if (after.empty() || after.front() == ':' || after.front() == '/') return true;
  }
  return false;
}

GoogleEndpoints google_endpoints() {
  const auto pick = [](const char* variable, std::string_view fallback) {
    auto value = readable_env(variable);
    if (value && acceptable_endpoint(*value, google_oauth::kLoopbackEndpointsAllowed)) return std::move(*value);
    if (value) {
      shell::logging::get(kGoogleAuthLogTarget)
          ->warn("Ignoring {}: not an https address{}", variable,
                 google_oauth::kLoopbackEndpointsAllowed ? " or a loopback http address" : "");
    }
    return std::string(fallback);
  };
  return GoogleEndpoints{pick("PAVIX_GOOGLE_AUTH_ENDPOINT", google_oauth::kAuthorizationEndpoint),
                         pick("PAVIX_GOOGLE_TOKEN_ENDPOINT", google_oauth::kTokenEndpoint),
                         pick("PAVIX_GOOGLE_USERINFO_ENDPOINT", google_oauth::kUserinfoEndpoint)};
}

std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // Rounds up to the unpadded length: 64 bytes give 258 / 3 = 86 characters, 32 give 130 / 3 = 43.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  // Without the cast to unsigned, a byte of 0x80 or more could be negative and spill ones into the
  // higher bits.
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{at(i)} << 16) | (std::uint32_t{at(i + 1)} << 8) | at(i + 2);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte gives two characters and two give three, the missing bits being zero. For
  // "M" (0x4D), v is 0x4D0000, whose top six-bit groups are 19 and 16, so the result is "TQ".
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    std::uint32_t v = std::uint32_t{at(i)} << 16;
    if (rest == 2) v |= std::uint32_t{at(i + 1)} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

// Hashes the verifier's text, not the random bytes behind it, since the server repeats the hash on
// the text it is sent.
std::string pkce_challenge(std::string_view verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

shell::Result<PkcePair> generate_pkce() {
  std::array<unsigned char, kVerifierRandomBytes> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    return shell::fail("PKCE failed: no random bytes");
  }
  PkcePair pair;
  pair.code_verifier = base64url(std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));
  pair.code_challenge = pkce_challenge(pair.code_verifier);
  // The verifier can be rebuilt from these bytes; unlike a plain memset, this wipe is not
  // optimised away.
  OPENSSL_cleanse(random.data(), random.size());
  return pair;
}

// The endpoint must have no query of its own, as "?" is added here. The challenge goes in
// unescaped because Base64url uses only characters that are legal in a URL.
std::string authorization_url(std::string_view endpoint, std::string_view client_id, std::string_view redirect_uri,
                              std::string_view code_challenge) {
  std::string url(endpoint);
  url += "?client_id=" + percent_encode(client_id);
  url += "&redirect_uri=" + percent_encode(redirect_uri);
  url += "&response_type=code";
  url += "&scope=openid%20email%20profile";
  url += "&code_challenge=";
  url += code_challenge;
  url += "&code_challenge_method=S256";
  url += "&access_type=offline";
  url += "&prompt=select_account";
  return url;
}

std::string redirect_uri_for(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

shell::Result<std::string> open_google_auth(shell::App& app) {
  // 1. The listener: loopback only, not inherited by the browser we start.
  shell::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return shell::fail("Failed to bind: " + errno_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the kernel pick a free one, which getsockname reads back below.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0) {
    return shell::fail("Failed to bind: " + errno_text(errno));
  }
  // 2. The runtime's reactor drives it from the task on.
  const int flags = ::fcntl(listener.get(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return shell::fail("set_nonblocking failed: " + errno_text(errno));
  }
  // 3.-4.
  sockaddr_in bound{};
  socklen_t bound_size = sizeof bound;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &bound_size) != 0) {
    return shell::fail("Failed to bind: " + errno_text(errno));
  }
  const std::uint16_t port = ntohs(bound.sin_port);
  std::string redirect_uri = redirect_uri_for(port);
  // 5.-6.
  auto pkce = generate_pkce();
  if (!pkce) return shell::fail(pkce.error());
  auto config = load_oauth_config();
  if (!config) return shell::fail(config.error());
  // 7.
  const GoogleEndpoints endpoints = google_endpoints();
  const std::string url = authorization_url(endpoints.authorization, config.value().client_id, redirect_uri,
                                            pkce.value().code_challenge);
  // 8. Neither the URL, the secret nor the PKCE pair is logged.
  const auto log = shell::logging::get(kGoogleAuthLogTarget);
  if (log->should_log(spdlog::level::info)) {
    log->info("Opening Google OAuth URL (port={})", port);
    log->info("[Auth] frontend_base={}  client_id={}...", frontend_base_url(),
              leading_characters(config.value().client_id, kClientIdShownChars));
  }
  // 9. The launcher's own error names the URL; the answer carries only its reason.
  if (auto opened = app.backend().open_uri(url); !opened) {
    std::string reason = opened.error();
    // An error "Failed to open URL: no handler" is cut to "no handler", which keeps the URL out of
    // the answer; a text without that prefix is kept whole.
    const std::string prefix = "Failed to open " + url + ": ";
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    return shell::fail("Failed to open browser: " + reason);
  }
  // 10. The task owns the listener from here on.
  CallbackInputs inputs{std::move(listener), std::move(config.value().client_id),
                        std::move(config.value().client_secret), std::move(redirect_uri),
                        std::move(pkce.value().code_verifier)};
  CallbackOptions options;
  options.endpoints = endpoints;
  wait_for_google_callback(app, std::move(inputs), std::move(options));
  // 11.
  return "Browser opened, listening on port " + std::to_string(port);
}

}  // namespace app
