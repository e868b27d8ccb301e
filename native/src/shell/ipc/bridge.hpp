#pragma once
// The page half of the IPC bridge and the checks on what comes through it.
//
// The shell injects its bridge script into the top frame of each window at
// document start, before any other script. The script keeps a per-run secret
// in a closure and sends it with every call; the script message handler it
// posts to is also visible inside frames (the video embeds), so a call
// without the secret is refused. The script defines the bridge only in
// documents of the window's own origin.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/context.hpp"
#include "shell/result.hpp"

namespace shell {

// The name of the script message handler: window.webkit.messageHandlers.<name>.
inline constexpr std::string_view kIpcHandlerName = "pavixIpc";
// Messages larger than this are refused unread.
inline constexpr std::size_t kMaxIpcMessageBytes = 16 * 1024 * 1024;
// Deeper JSON nesting is refused before parsing.
inline constexpr std::size_t kMaxIpcJsonDepth = 256;

// 32 random bytes from the system's CSPRNG, as 64 lower-case hex digits.
Result<std::string> make_ipc_secret();

// "scheme://host:port" with the default port written out; nothing for URLs
// that are not absolute http(s) URLs.
std::optional<std::string> origin_of(std::string_view url);

// The bridge script for documents of `origin`, holding `secret`.
std::string bridge_script(std::string_view secret, std::string_view origin);

// Compares in time independent of where the texts differ.
bool constant_time_equal(std::string_view a, std::string_view b);

struct BridgeCall {
  std::string command;
  nlohmann::json args;  // an object
};

// Reads one posted message {secret, cmd, args}. Refuses (with a text for the
// caller) a message that is too large, too deeply nested, not JSON, lacks the
// right secret, or whose command is not a text. Arguments that are not an
// object read as an empty object.
Result<BridgeCall> read_bridge_message(std::string_view body, std::string_view secret);

// The text the bridge script reads back: {"ok":true,"value":V} or
// {"ok":false,"error":E}, where `json_text` is V or the JSON string E.
std::string bridge_reply(bool ok, const std::string& json_text);

// A script that runs the page's callback `handler` with `data` (JSON), if
// the bridge is present.
std::string callback_script(std::uint64_t handler, const nlohmann::ordered_json& data);

}  // namespace shell
