#pragma once
// Google sign-in through the system browser: the settings it reads, the PKCE
// pair, the texts it builds and reads, and the command `open_google_auth`
// that starts it. The task that finishes a sign-in is in google_callback.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/oauth_text.hpp"
#include "shell/result.hpp"

namespace shell {
class App;
}

namespace app {

// The target of every log record of the sign-in.
inline constexpr std::string_view kGoogleAuthLogTarget = "zelmor_music_lib::google_auth";

inline constexpr const char* kOpenGoogleAuth = "open_google_auth";

// ---- Settings, read from the environment on each use ------------------------

inline constexpr const char* kFrontendUrlVariable = "DESKTOP_FRONTEND_URL";
inline constexpr const char* kClientIdVariable = "GOOGLE_OAUTH_CLIENT_ID";
inline constexpr const char* kClientSecretVariable = "GOOGLE_CLIENT_SECRET";
inline constexpr std::string_view kDefaultFrontendBaseUrl = "http://localhost:3001";

// The variable's value when it is set and valid UTF-8 (also when empty).
std::optional<std::string> readable_env(const char* name);

// `DESKTOP_FRONTEND_URL` as given, else "http://localhost:3001".
std::string frontend_base_url();

struct OAuthConfig {
  std::string client_id;
  std::string client_secret;  // sent only to the token endpoint, never logged
};

// The client id and secret from the environment, else from the build's
// settings; fails with the "Google OAuth not configured" text of the first
// empty one (the id is checked first).
shell::Result<OAuthConfig> load_oauth_config();

// Google's three endpoints. Each can be pointed elsewhere by a variable
// (PAVIX_GOOGLE_AUTH_ENDPOINT, PAVIX_GOOGLE_TOKEN_ENDPOINT,
// PAVIX_GOOGLE_USERINFO_ENDPOINT): an https address always, a plain-http
// loopback address only in builds that allow loopback stand-ins. Anything
// else keeps Google's own address.
struct GoogleEndpoints {
  std::string authorization;
  std::string token;
  std::string userinfo;
};
GoogleEndpoints google_endpoints();
// Whether `url` may stand in for one of Google's endpoints in this build.
bool acceptable_endpoint(std::string_view url, bool loopback_allowed);

// ---- PKCE (S256) -------------------------------------------------------------

struct PkcePair {
  std::string code_verifier;   // 86 characters: Base64url of 64 random bytes
  std::string code_challenge;  // 43 characters: Base64url of SHA-256(verifier text)
};

// Base64url (RFC 4648 section 5) without "=" padding.
std::string base64url(std::string_view bytes);
// The challenge that belongs to `verifier`.
std::string pkce_challenge(std::string_view verifier);
// A fresh pair; fails only when the system has no random bytes to give.
shell::Result<PkcePair> generate_pkce();

// ---- Texts --------------------------------------------------------------------

// Google's authorization URL for one sign-in: eight pairs in a fixed order
// and no `state`.
std::string authorization_url(std::string_view endpoint, std::string_view client_id, std::string_view redirect_uri,
                              std::string_view code_challenge);

// "http://127.0.0.1:{port}".
std::string redirect_uri_for(std::uint16_t port);

// ---- Command --------------------------------------------------------------------

// `open_google_auth`: binds the loopback listener, opens Google's account
// chooser in the default browser and starts the task that waits for its
// redirect. Answers "Browser opened, listening on port {port}" or the
// command's error text. Runs on the runtime; does not wait.
shell::Result<std::string> open_google_auth(shell::App& app);

}  // namespace app
