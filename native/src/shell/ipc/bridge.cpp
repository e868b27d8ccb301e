/*
 * Builds the page's end of the IPC bridge as script text and checks and encodes what passes
 * between page and shell. A secret from `make_ipc_secret` is written into the page by
 * `bridge_script`, comes back in each posted message, and is compared by `read_bridge_message`, so
 * both must be given the same one. Replies go back as text from `bridge_reply`, which the script
 * parses, and later events through `callback_script`. The field names in the script and in the C++
 * code have to change together.
 */
#include "shell/ipc/bridge.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>

namespace shell {
namespace {

// The script spells out the same words for arguments it cannot serialise; keep the two alike.
constexpr std::string_view kRefused = "IPC call refused: ";

// The script: %ORIGIN% and %SECRET% are replaced by JSON strings. It takes
// its own references to what it uses before any page script can change them.
constexpr std::string_view kScriptTemplate = R"JS((function () {
  'use strict';
  if (window.location.origin !== %ORIGIN%) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[%NAME%];
  if (!channel || typeof channel.postMessage !== 'function') return;
  var secret = %SECRET%;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PromiseOf = Promise;
  var freeze = Object.freeze;
  var callbacks = new Map();
  var nextCallback = 1;
  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: fn, once: once === true });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function runCallback(id, data) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    if (typeof entry.fn === 'function') entry.fn(data);
  }
  function invoke(cmd, args) {
    return new PromiseOf(function (resolve, reject) {
      var text;
      try {
        text = stringify({ secret: secret, cmd: cmd, args: args === undefined ? {} : args });
      } catch (error) {
        reject('IPC call refused: the arguments cannot be sent: ' + String(error && error.message || error));
        return;
      }
      var sent;
      try {
        sent = post(text);
      } catch (error) {
        reject(String(error && error.message || error));
        return;
      }
      sent.then(function (reply) {
        var answer = null;
        try { answer = parse(reply); } catch (error) { answer = null; }
        if (answer && answer.ok === true) resolve(answer.value);
        else reject(answer && typeof answer.error === 'string' ? answer.error : 'IPC call failed');
      }, function (error) {
        reject(String(error && error.message || error));
      });
    });
  }
  Object.defineProperty(window, '__PAVIX_IPC__', {
    value: freeze({ invoke: invoke, transformCallback: transformCallback,
                    unregisterCallback: unregisterCallback, runCallback: runCallback }),
    writable: false, configurable: false, enumerable: false
  });
})();
)JS";

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again and the loop ends.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The result carries its own quotes, which is why the placeholders stand unquoted in the template.
// Invalid UTF-8 is replaced instead of throwing.
std::string js_string(std::string_view text) {
  // ASCII-only output keeps U+2028/U+2029 and the like out of the script.
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// The deepest nesting of arrays and objects outside strings.
std::size_t json_depth(std::string_view text) {
  // A flat scan without recursion, so the input's depth costs no stack. For {"a":[1,"[["]} it
  // gives 2, as the brackets in the string do not count. It does not check that brackets match;
  // that is left to the parser.
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string,
      // while the quote after an escaped backslash does.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Surplus closing brackets are ignored; without the test above the unsigned depth would
      // wrap.
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<std::string> make_ipc_secret() {
  std::array<unsigned char, 32> bytes{};
  // `RAND_bytes` reports success only with 1. On failure no secret is made, rather than one from
  // the zeroed array.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return fail("no random bytes for the IPC secret");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // High half first: the byte 0x3f becomes "3f".
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0f]);
  }
  return text;
}

std::optional<std::string> origin_of(std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed) return std::nullopt;
  const Url& u = parsed.value();
  std::uint16_t port = 0;
  if (u.scheme == "http") {
    port = u.port.value_or(80);
  } else if (u.scheme == "https") {
    port = u.port.value_or(443);
  } else {
    return std::nullopt;
  }
  return u.scheme + "://" + u.host + ":" + std::to_string(port);
}

std::string bridge_script(std::string_view secret, std::string_view origin) {
  // location.origin leaves out a default port.
  std::string page_origin(origin);
  if (page_origin.starts_with("http://") && page_origin.ends_with(":80")) page_origin.resize(page_origin.size() - 3);
  if (page_origin.starts_with("https://") && page_origin.ends_with(":443")) page_origin.resize(page_origin.size() - 4);
  std::string script(kScriptTemplate);
  replace_all(script, "%ORIGIN%", js_string(page_origin));
  replace_all(script, "%NAME%", js_string(kIpcHandlerName));
  // Inserted last, so no later replacement pass runs over the secret.
  replace_all(script, "%SECRET%", js_string(secret));
  return script;
}

// Two empty texts compare equal, so callers must rule out an empty secret themselves.
bool constant_time_equal(std::string_view a, std::string_view b) {
  // The length of the secret is no secret; the content is compared in full.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // A differing bit, once set, stays set: 'a' against 'c' leaves 0x02 whatever follows, and the
    // loop has no early exit.
    diff = static_cast<unsigned char>(diff | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
  }
  return diff == 0;
}

// The checks run from cheap to costly: size, then nesting on the raw text, and only then the
// parse, so no huge or very deep tree is built for a message about to be refused.
Result<BridgeCall> read_bridge_message(std::string_view body, std::string_view secret) {
  const auto refuse = [](std::string_view why) { return fail(std::string(kRefused) + std::string(why)); };
  if (body.size() > kMaxIpcMessageBytes) return refuse("the message is too large");
  if (json_depth(body) > kMaxIpcJsonDepth) return refuse("the message is nested too deeply");
  // The last argument turns exceptions off; bad JSON comes back as a discarded value.
  nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return refuse("the message is not a JSON object");
  const auto given = message.find("secret");
  // A missing, non-text or wrong secret gets the same refusal. An empty expected secret refuses
  // every message, since an empty given one would match it.
  if (secret.empty() || given == message.end() || !given->is_string() ||
      !constant_time_equal(given->get_ref<const std::string&>(), secret)) {
    return refuse("the caller is not the window's own page");
  }
  const auto command = message.find("cmd");
  // Looked at after the secret, so a caller without it learns nothing about the command.
  if (command == message.end() || !command->is_string() || command->get_ref<const std::string&>().empty()) {
    return refuse("the command name is not a text");
  }
  BridgeCall call;
  call.command = command->get<std::string>();
  // Arguments are taken by name: anything but an object (absent, null, a
  // number, an array) names no argument, so a command that takes none still
  // answers and one that takes some reports the missing key.
  const auto args = message.find("args");
  call.args = args != message.end() && args->is_object() ? std::move(*args) : nlohmann::json::object();
  return call;
}

// `json_text` is spliced in unchecked and must already be JSON: "5" gives {"ok":true,"value":5}.
// Text the page cannot parse makes its promise reject with a general failure.
std::string bridge_reply(bool ok, const std::string& json_text) {
  return ok ? "{\"ok\":true,\"value\":" + json_text + "}" : "{\"ok\":false,\"error\":" + json_text + "}";
}

// Handler 7 with {"a":1} yields the call runCallback(7,{"a":1}). The id is one that
// `transformCallback` handed out; the page ignores ids it no longer knows. Escaping to ASCII keeps
// the data valid as script source.
std::string callback_script(std::uint64_t handler, const nlohmann::ordered_json& data) {
  return "(function(){var b=window.__PAVIX_IPC__;if(b)b.runCallback(" + std::to_string(handler) + "," +
         data.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + ");})();";
}

}  // namespace shell
