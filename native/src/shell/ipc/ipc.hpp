#pragma once
// The IPC bridge's platform-independent half: one call from the page (a
// command name and a JSON object of arguments) and the single answer that
// goes back to the page's promise.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.hpp"

namespace shell {

// Sends exactly one answer back to the calling page. Copies share the call:
// the first answer wins and later ones are dropped. Safe to use from any
// thread; the backend delivers the answer on the event-loop thread.
class Responder {
 public:
  // `deliver(ok, json_text)`: ok=true resolves the promise with the JSON
  // value, ok=false rejects it with the plain string encoded in json_text.
  using Deliver = std::function<void(bool ok, std::string json_text)>;

  explicit Responder(Deliver deliver);
  void resolve(const nlohmann::ordered_json& value) const;
  void reject(const std::string& message) const;
  [[nodiscard]] bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Invoke {
  std::string command;
  nlohmann::json args;  // always an object
  std::string window_label;
  std::string page_url;
  Responder responder;
};

class App;

// The program's command handler: true when it took the call (answered or
// handed to a task), false when the name is not one of its commands. It gets
// the application handle with every call.
using InvokeHandler = std::function<bool(App&, Invoke&)>;

// Argument extraction with the shell's invalid-arguments texts.
Result<std::string> take_string_arg(const Invoke& call, const std::string& key);
Result<std::vector<std::string>> take_string_array_arg(const Invoke& call, const std::string& key);
Result<std::uint64_t> take_u64_arg(const Invoke& call, const std::string& key);
// "invalid args `key` for command `command`: reason".
std::string invalid_args(const std::string& key, const std::string& command, const std::string& reason);

std::string command_not_found_message(const std::string& command);
// For a granted shell command this shell does not implement.
std::string not_supported_message(const std::string& command);

}  // namespace shell
