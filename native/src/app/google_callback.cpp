/*
 * Carries one sign-in from the browser's redirect to a result the web UI can use. A shared task
 * moves through accept, read, page reply, token request and user info request, each asynchronous
 * step starting the next from its handler. All handlers run on one strand, so the phase, the timer
 * and the sockets they share need no lock. The two HTTP answers pass through a streaming JSON
 * reader that keeps just the wanted members. Whichever way the task ends, short of the runtime
 * stopping, it makes one report, built by the script and JSON helpers at the end.
 */
#include "app/google_callback.hpp"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <variant>

#include <asio/bind_executor.hpp>
#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>

#include "shell/app.hpp"
#include "shell/logging.hpp"
#include "shell/utf8.hpp"

namespace app {

// Content-Length counts bytes, not letters, and is kept by hand: a letter written as \xC4\x90
// counts as two. Any edit to the page must change the 384 with it, or the browser waits for
// missing bytes or cuts the page short.
const std::string_view kSuccessReply =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 384\r\nConnection: close\r\n\r\n"
    "<!DOCTYPE html><html><head><meta charset='utf-8'><style>body{font-family:-apple-system,sans-serif;"
    "text-align:center;padding:80px 20px;background:#0f0f0f;color:#fff}h2{color:#a855f7}p{color:#9ca3af;"
    "margin-top:16px}</style></head><body><h2>&#10003; \xC4\x90\xC4\x83ng nh\xE1\xBA\xADp th\xC3\xA0nh c\xC3\xB4ng!"
    "</h2><p>B\xE1\xBA\xA1n c\xC3\xB3 th\xE1\xBB\x83 \xC4\x91\xC3\xB3ng tab n\xC3\xA0y v\xC3\xA0 quay l\xE1\xBA\xA1i "
    "\xE1\xBB\xA9ng d\xE1\xBB\xA5ng <strong>Zelmor</strong>.</p></body></html>";

namespace {

using Json = nlohmann::json;
using Tcp = asio::ip::tcp;

// A JSON error text without the bytes nlohmann quotes from the input.
std::string json_error_text(const std::string& what) {
  // The library ends a syntax error with the input it last read, which here could be part of a
  // token. "syntax error - invalid literal; last read: 'abc'" becomes "syntax error - invalid
  // literal"; a text without the marker is kept whole.
  const auto quoted = what.find("; last read: '");
  return quoted == std::string::npos ? what : what.substr(0, quoted);
}

// Reads the text members `names` of a top-level JSON object.
class MemberReader final : public nlohmann::json_sax<Json> {
 public:
  // Each wanted name gets an empty entry up front, so the map doubles as the list of known names
  // and a lookup after reading finds an entry even for a member the body lacked.
  explicit MemberReader(std::initializer_list<const char*> names) {
    for (const char* name : names) values_.emplace(name, std::nullopt);
  }

  // Callable just on a temporary, because it moves the values out and leaves depth and seen names
  // behind: one reader serves one body.
  shell::Result<std::map<std::string, std::optional<std::string>, std::less<>>> read(std::string_view body) && {
    // The last argument makes the parse strict, so text after the closing brace is an error too. A
    // callback that returns false stops the parse at once.
    const bool parsed = Json::sax_parse(body.begin(), body.end(), this, nlohmann::json::input_format_t::json, true);
    if (!parsed || error_) return shell::fail(error_.value_or("unreadable JSON"));
    return std::move(values_);
  }

  // Null is allowed for a known member and stores nothing, so it ends up the same as an absent
  // one.
  bool null() override { return member("null", true); }
  bool boolean(bool) override { return member("a boolean"); }
  bool number_integer(number_integer_t) override { return member("a number"); }
  bool number_unsigned(number_unsigned_t) override { return member("a number"); }
  bool number_float(number_float_t, const string_t&) override { return member("a number"); }
  bool string(string_t& value) override {
    // The depth test keeps nested texts out: in {"x":{"email":"a"}} the inner text arrives at
    // depth 2 and is passed over.
    if (depth_ == 1 && known_) values_[key_] = value;
    return member("a text", true);
  }
  bool binary(binary_t&) override { return member("binary data"); }
  bool start_object(std::size_t) override {
    // The outermost object has no enclosing value to check. Any later object is itself a member's
    // value or an array element and goes through the same type check as a scalar.
    if (depth_ > 0 && !member("an object")) return false;
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (!member("an array")) return false;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    // Names inside nested objects are skipped without touching known_ or key_, which go on
    // describing the top-level member being read.
    if (depth_ != 1) return true;
    known_ = values_.contains(name);
    key_ = name;
    // Checked at the name, before the value is seen, so {"error":null,"error":"x"} fails although
    // the first one stored nothing.
    if (known_ && !seen_.insert(name).second) return fail("duplicate member `" + name + "`");
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    return fail(json_error_text(error.what()));
  }

 private:
  // A value of `type`: at the top it must be an object; a known member must
  // be a text or null (`allowed`).
  bool member(const char* type, bool allowed = false) {
    if (depth_ == 0) return fail(std::string("invalid type: ") + type + ", expected an object");
    // Nested values and values of unknown members pass whatever their type; only a known top-level
    // member is held to text or null.
    if (depth_ != 1 || !known_ || allowed) return true;
    return fail("invalid type for `" + key_ + "`: " + type + ", expected a text");
  }
  bool fail(std::string text) {
    // The first error is kept, since it is the cause. The false return is what makes the parser
    // stop.
    if (!error_) error_ = std::move(text);
    return false;
  }

  std::map<std::string, std::optional<std::string>, std::less<>> values_;
  std::set<std::string, std::less<>> seen_;
  std::optional<std::string> error_;
  std::string key_;
  bool known_ = false;
  // Open objects and arrays around the current position: 0 is outside everything, 1 is directly
  // inside the top-level object.
  int depth_ = 0;
};

void append_pair(std::string& body, std::string_view key, std::string_view value) {
  // The separator depends on the body being empty, so pairs can be added in any number without a
  // leading or trailing "&".
  if (!body.empty()) body += '&';
  body += form_urlencode(key);
  body += '=';
  body += form_urlencode(value);
}

std::string landing_script(std::string_view base, const std::string& fragment, std::string_view tail) {
  // Base and fragment are escaped together, after joining, so neither can end the quoted string
  // early. The values sit behind "#", a part of the address that browsers do not send to the
  // server.
  return "window.location.href = '" + js_single_quoted(std::string(base) + "/desktop-auth#" + fragment) + "'" +
         std::string(tail);
}

using Outcome = std::variant<GoogleAuthResult, std::string>;

// One sign-in's wait, exchange and report. Every step runs on the task's
// strand; a pending wait holds no thread. The handlers own the task, so
// when the application ends and drops them, the task goes with them.
class CallbackTask : public std::enable_shared_from_this<CallbackTask> {
 public:
  CallbackTask(shell::App& app, CallbackInputs inputs, CallbackOptions options)
      : app_(app),
        io_(app.runtime().io()),
        strand_(asio::make_strand(io_)),
        acceptor_(strand_),
        socket_(strand_),
        timer_(strand_),
        inputs_(std::move(inputs)),
        options_(std::move(options)),
        log_(shell::logging::get(kGoogleAuthLogTarget)) {}

  void start() {
    // Needs an owning shared_ptr to exist already, so this cannot move into the constructor. The
    // posted handler holds a share and keeps the task alive after the caller's pointer is gone.
    asio::post(strand_, [self = shared_from_this()] { self->take_over(); });
  }

 private:
  // Moves forward only. A handler that finds a phase other than its own has lost the race against
  // another one and returns without reporting.
  enum class Phase { kAccepting, kReading, kDone };

  // 1.-3. Take over the listener and wait for one connection.
  void take_over() {
    asio::error_code ec;
    acceptor_.assign(Tcp::v4(), inputs_.listener.get(), ec);
    if (ec) return report(std::string("from_std failed: ") + ec.message());
    // Ownership passes to the acceptor only once assign has succeeded. Releasing earlier would
    // leak the descriptor on failure; not releasing would close it twice.
    inputs_.listener.release();
    log_->info("Waiting for OAuth callback...");
    timer_.expires_after(options_.accept_deadline);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& error) {
      // Cancelling cannot call back a handler already queued without an error, so the phase is
      // tested too. Otherwise a connection arriving right at the deadline could lead to two
      // reports.
      if (error || self->phase_ != Phase::kAccepting) return;
      self->finish_listening();
      self->report("OAuth timeout: browser did not complete login within 120 seconds");
    });
    acceptor_.async_accept(socket_, [self = shared_from_this()](const asio::error_code& error) {
      self->accepted(error);
    });
  }

  void accepted(const asio::error_code& error) {
    // After a timeout, closing the acceptor completes this accept with an error; the phase is then
    // kDone and the error is dropped.
    if (phase_ != Phase::kAccepting) return;
    timer_.cancel();
    if (error) {
      finish_listening();
      return report("Accept error: " + error.message());
    }
    // 4. One read, bounded in time.
    phase_ = Phase::kReading;
    timer_.expires_after(options_.read_deadline);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& timer_error) {
      if (timer_error || self->phase_ != Phase::kReading) return;
      self->finish_listening();
      self->report(asio::error_code(asio::error::timed_out).message());
    });
    // A single read of at most 8192 bytes; the parameters are looked for in what it brought. The
    // buffer is a member because it must outlive this function.
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](const asio::error_code& read_error,
                                                                                std::size_t bytes) {
      self->read(read_error, bytes);
    });
  }

  void read(const asio::error_code& error, std::size_t bytes) {
    if (phase_ != Phase::kReading) return;
    phase_ = Phase::kDone;
    timer_.cancel();
    // End of file is let through: a browser that closes without sending gives an empty request,
    // which is then reported as having no code.
    if (error && error != asio::error::eof) {
      finish_listening();
      return report(error.message());
    }
    // 5. The first line as it may be logged: never the code itself.
    const std::string request = shell::utf8_lossy(std::string_view(buffer_.data(), bytes));
    const auto line = first_line(request);
    log_->info("Callback: {}", line ? mask_code(*line) : std::string("(empty)"));
    // 6.-8.
    auto code = extract_param(request, "code");
    if (!code) {
      finish_listening();
      auto denied = extract_param(request, "error");
      if (denied) return report("Google OAuth denied: " + *denied);
      return report("No code in callback. Path: " + std::string(line.value_or(std::string_view())));
    }
    // 7. The browser gets the page before the exchange, whatever its outcome.
    asio::async_write(socket_, asio::buffer(kSuccessReply),
                      [self = shared_from_this(), code = std::move(*code)](const asio::error_code&,
                                                                           std::size_t) mutable {
                        // The write's result is not looked at, so the exchange goes on even if the
                        // page did not arrive. The connection is closed first because the exchange
                        // blocks this handler for the length of two requests.
                        self->close_connection();
                        self->exchange(code);
                      });
  }

  // 9.-14. Blocking but bounded, and given up at once when the runtime stops.
  void exchange(const std::string& code) {
    shell::HttpClient client(options_.http, [&io = io_] { return io.stopped(); });
    log_->info("Exchanging code for tokens...");
    const auto token_answer = client.post_form(
        options_.endpoints.token, token_request_body(code, inputs_.client_id, inputs_.client_secret,
                                                     inputs_.redirect_uri, inputs_.code_verifier));
    using Kind = shell::HttpOutcome::Kind;
    // Cancelled means the runtime has stopped, so there is nobody left to tell and nothing is
    // reported.
    if (token_answer.kind == Kind::kCancelled) return;
    if (token_answer.kind == Kind::kRequestFailed) return end_with("Token request failed: " + token_answer.error);
    if (token_answer.kind == Kind::kBodyFailed) return end_with("Token parse failed: " + token_answer.error);
    const auto tokens = read_token_response(token_answer.body);
    if (!tokens) return end_with("Token parse failed: " + tokens.error());
    // No text from the judge means both tokens are present; the dereferences of access_token and
    // id_token below rely on that.
    if (auto judged = judge_token_response(tokens.value())) return end_with(*judged);

    const auto user_answer = client.get_with_bearer(options_.endpoints.userinfo, *tokens.value().access_token);
    if (user_answer.kind == Kind::kCancelled) return;
    if (user_answer.kind == Kind::kRequestFailed) return end_with("UserInfo request failed: " + user_answer.error);
    if (user_answer.kind == Kind::kBodyFailed) return end_with("UserInfo parse failed: " + user_answer.error);
    const auto user = read_userinfo_response(user_answer.body);
    if (!user) return end_with("UserInfo parse failed: " + user.error());
    // A missing e-mail address does not fail the sign-in; it is passed on as an empty text.
    end_with(GoogleAuthResult{*tokens.value().id_token, *tokens.value().access_token,
                              user.value().email.value_or(std::string())});
  }

  void end_with(Outcome outcome) {
    // The listener stays open during the exchange and is closed here, before the web UI hears of
    // the outcome.
    finish_listening();
    report(std::move(outcome));
  }

  void close_connection() {
    asio::error_code ignored;
    // Whatever else the browser already sent is read first, so that closing
    // does not reset the connection under the page it is reading.
    std::array<char, 4096> rest{};
    socket_.non_blocking(true, ignored);
    // Bounded to 16 reads of 4096 bytes, 65536 in all, so a peer that keeps sending cannot hold
    // the task here. Non-blocking mode and the check for available bytes keep a read from waiting,
    // and an error ends the loop.
    for (int i = 0; i < 16 && !ignored && socket_.available(ignored) > 0; ++i) socket_.read_some(asio::buffer(rest), ignored);
    socket_.shutdown(Tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

  void finish_listening() {
    // Set before anything is closed, so the handlers that the closing aborts find the task done.
    // Calling this again, or after the connection is already closed, does no harm, as errors are
    // ignored.
    phase_ = Phase::kDone;
    asio::error_code ignored;
    timer_.cancel();
    socket_.close(ignored);
    acceptor_.close(ignored);
  }

  // The outcome goes to the web UI as an event and a navigation of window
  // "main"; neither failure is reported further.
  void report(Outcome outcome) {
    if (auto* result = std::get_if<GoogleAuthResult>(&outcome)) {
      log_->info("OAuth success for: {}", result->email);
      app_.emit(kGoogleAuthResultEvent, to_json(*result));
      // The callback takes copies of the logger and the address rather than the task, so it does
      // not depend on the task still being alive when it runs.
      app_.evaluate_in_window("main", success_navigation_script(frontend_base_url(), *result),
                              [log = log_, email = result->email](bool found) {
                                if (found) {
                                  log->info("Navigating WKWebView to /desktop-auth (base={}) for: {}",
                                            frontend_base_url(), email);
                                } else {
                                  log->error("Could not get webview window 'main' for navigation");
                                }
                              });
      return;
    }
    const auto& error = std::get<std::string>(outcome);
    log_->error("OAuth error: {}", error);
    app_.emit(kGoogleAuthErrorEvent, nlohmann::ordered_json(error));
    app_.evaluate_in_window("main", failure_navigation_script(frontend_base_url(), error), {});
  }

  shell::App& app_;
  asio::io_context& io_;
  // Declared before the acceptor, socket and timer, which are built from it; members are
  // initialised in this order, and their handlers run on it by default.
  asio::strand<asio::io_context::executor_type> strand_;
  Tcp::acceptor acceptor_;
  Tcp::socket socket_;
  asio::steady_timer timer_;
  std::array<char, kCallbackBufferBytes> buffer_{};
  Phase phase_ = Phase::kAccepting;
  CallbackInputs inputs_;
  CallbackOptions options_;
  std::shared_ptr<spdlog::logger> log_;
};

}  // namespace

nlohmann::ordered_json to_json(const GoogleAuthResult& result) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id_token"] = result.id_token;
  json["access_token"] = result.access_token;
  json["email"] = result.email;
  return json;
}

shell::Result<TokenResponse> read_token_response(std::string_view body) {
  auto members = MemberReader{"id_token", "access_token", "error", "error_description"}.read(body);
  if (!members) return shell::fail(members.error());
  auto& values = members.value();
  return TokenResponse{values["id_token"], values["access_token"], values["error"], values["error_description"]};
}

shell::Result<UserInfoResponse> read_userinfo_response(std::string_view body) {
  auto members = MemberReader{"email"}.read(body);
  if (!members) return shell::fail(members.error());
  return UserInfoResponse{members.value()["email"]};
}

std::optional<std::string> judge_token_response(const TokenResponse& response) {
  // An error member wins even if tokens came with it. With error "invalid_grant" and no
  // description the text ends right after the dash and its space.
  if (response.error) {
    return "Token exchange error: " + *response.error + " \xE2\x80\x94 " + response.error_description.value_or("");
  }
  if (!response.id_token) return "No id_token in response";
  if (!response.access_token) return "No access_token in response";
  return std::nullopt;
}

std::string token_request_body(std::string_view code, std::string_view client_id, std::string_view client_secret,
                               std::string_view redirect_uri, std::string_view code_verifier) {
  std::string body;
  append_pair(body, "code", code);
  append_pair(body, "client_id", client_id);
  append_pair(body, "client_secret", client_secret);
  // OAuth expects the same redirect address as in the authorization request, and a verifier
  // matching the challenge sent there, so both come unchanged from the inputs.
  append_pair(body, "redirect_uri", redirect_uri);
  append_pair(body, "grant_type", "authorization_code");
  append_pair(body, "code_verifier", code_verifier);
  return body;
}

std::string js_single_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed a byte such as 0xE2 would be negative and be taken
    // for a control character below.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      static constexpr char kDigits[] = "0123456789abcdef";
      out += "\\x";
      // High half first: byte 0x1B gives digits 1 and b, written as \x1b. Two digits are always
      // needed after \x.
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0F];
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line in older script engines.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the two trailing bytes; the loop's own step passes the first. Other multi-byte
      // characters are copied byte by byte.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string success_navigation_script(std::string_view base, const GoogleAuthResult& result) {
  return landing_script(base,
                        "id_token=" + percent_encode(result.id_token) + "&access_token=" +
                            percent_encode(result.access_token) + "&email=" + percent_encode(result.email),
                        ";");
}

std::string failure_navigation_script(std::string_view base, std::string_view error) {
  return landing_script(base, "error=" + percent_encode(error), "; ");
}

void wait_for_google_callback(shell::App& app, CallbackInputs inputs, CallbackOptions options) {
  // Only queues the first step, so no socket work happens on the caller's thread. The task keeps a
  // reference to app, which must outlive it.
  std::make_shared<CallbackTask>(app, std::move(inputs), std::move(options))->start();
}

}  // namespace app
