#pragma once
// The task that finishes one Google sign-in: it waits on the loopback
// listener for the browser's redirect, answers the browser, exchanges the
// code for tokens, reads the e-mail address, then tells the web UI by two
// events and a navigation of window "main" to "/desktop-auth".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/google_auth.hpp"
#include "shell/http_client.hpp"
#include "shell/result.hpp"
#include "shell/unique_fd.hpp"

namespace shell {
class App;
}

namespace app {

inline constexpr const char* kGoogleAuthResultEvent = "google-auth-result";
inline constexpr const char* kGoogleAuthErrorEvent = "google-auth-error";
inline constexpr std::size_t kCallbackBufferBytes = 8192;

// The bytes the browser gets when its redirect carries a code (384 bytes of
// page after the head).
extern const std::string_view kSuccessReply;

// What `open_google_auth` hands over; the task owns all of it.
struct CallbackInputs {
  shell::UniqueFd listener;  // bound on 127.0.0.1, listening, non-blocking
  std::string client_id;
  std::string client_secret;
  std::string redirect_uri;
  std::string code_verifier;
};

struct CallbackOptions {
  // How long the browser has to come back. The timeout's text names 120 s
  // whatever this is: only tests shorten it.
  std::chrono::milliseconds accept_deadline{120'000};
  // How long an accepted connection may stay silent before its request.
  std::chrono::milliseconds read_deadline{10'000};
  shell::HttpOptions http;
  GoogleEndpoints endpoints;
};

struct GoogleAuthResult {
  std::string id_token;
  std::string access_token;
  std::string email;
};
// {"id_token","access_token","email"}, in that order.
nlohmann::ordered_json to_json(const GoogleAuthResult& result);

struct TokenResponse {
  std::optional<std::string> id_token;
  std::optional<std::string> access_token;
  std::optional<std::string> error;
  std::optional<std::string> error_description;
};
struct UserInfoResponse {
  std::optional<std::string> email;
};

// Reads an answer body. A member absent or null is absent, other members are
// ignored; a known member given twice or not a text, or a body that is not a
// JSON object, fails. Failure texts never quote the body.
shell::Result<TokenResponse> read_token_response(std::string_view body);
shell::Result<UserInfoResponse> read_userinfo_response(std::string_view body);

// The error text of a token answer, or nothing when it holds both tokens.
std::optional<std::string> judge_token_response(const TokenResponse& response);

// The token request's form body: code, client_id, client_secret,
// redirect_uri, grant_type, code_verifier.
std::string token_request_body(std::string_view code, std::string_view client_id, std::string_view client_secret,
                               std::string_view redirect_uri, std::string_view code_verifier);

// `text` as the inside of a single-quoted script string.
std::string js_single_quoted(std::string_view text);
// "window.location.href = '{base}/desktop-auth#id_token=..&access_token=..&email=..';"
std::string success_navigation_script(std::string_view base, const GoogleAuthResult& result);
// "window.location.href = '{base}/desktop-auth#error=..'; "
std::string failure_navigation_script(std::string_view base, std::string_view error);

// Starts the task on the application's runtime and returns at once. If the
// application ends first, the task is dropped with everything it holds.
void wait_for_google_callback(shell::App& app, CallbackInputs inputs, CallbackOptions options);

}  // namespace app
