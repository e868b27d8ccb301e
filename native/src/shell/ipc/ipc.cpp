#include "shell/ipc/ipc.hpp"

#include <atomic>
#include <utility>
#include <vector>

namespace shell {

struct Responder::State {
  Deliver deliver;
  std::atomic<bool> answered{false};
};

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

void Responder::resolve(const nlohmann::ordered_json& value) const {
  if (state_->answered.exchange(true)) return;
  // A file name that is not UTF-8 must not throw while encoding the answer.
  state_->deliver(true, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void Responder::reject(const std::string& message) const {
  if (state_->answered.exchange(true)) return;
  // Invalid UTF-8 in an error text (a file-system message naming a path)
  // must not throw while encoding.
  state_->deliver(false, nlohmann::json(message).dump(-1, ' ', false,
                                                      nlohmann::json::error_handler_t::replace));
}

bool Responder::answered() const { return state_->answered.load(); }

std::string invalid_args(const std::string& key, const std::string& command, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

namespace {

// The call's argument `key`; null when it has none.
const nlohmann::json* find_arg(const Invoke& call, const std::string& key) {
  const auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

// The call has no argument `key`.
Error missing_arg(const Invoke& call, const std::string& key) {
  return fail(invalid_args(key, call.command, "command " + call.command + " missing required key " + key));
}

// A `value` of argument `key` that is not of the type `expected`.
Error wrong_type(const Invoke& call, const std::string& key, const nlohmann::json& value, const std::string& expected) {
  return fail(invalid_args(key, call.command,
                           "invalid type: " + std::string(value.type_name()) + ", expected " + expected));
}

}  // namespace

Result<std::string> take_string_arg(const Invoke& call, const std::string& key) {
  const nlohmann::json* arg = find_arg(call, key);
  if (arg == nullptr) return missing_arg(call, key);
  if (!arg->is_string()) return wrong_type(call, key, *arg, "a string");
  return arg->get<std::string>();
}

Result<std::vector<std::string>> take_string_array_arg(const Invoke& call, const std::string& key) {
  const nlohmann::json* arg = find_arg(call, key);
  if (arg == nullptr) return missing_arg(call, key);
  if (!arg->is_array()) return wrong_type(call, key, *arg, "a sequence");
  std::vector<std::string> items;
  items.reserve(arg->size());
  for (const auto& item : *arg) {
    if (!item.is_string()) return wrong_type(call, key, item, "a string");
    items.push_back(item.get<std::string>());
  }
  return items;
}

Result<std::uint64_t> take_u64_arg(const Invoke& call, const std::string& key) {
  const nlohmann::json* arg = find_arg(call, key);
  if (arg == nullptr) return missing_arg(call, key);
  if (!arg->is_number_unsigned()) return wrong_type(call, key, *arg, "a non-negative integer");
  return arg->get<std::uint64_t>();
}

std::string not_supported_message(const std::string& command) {
  return "Command " + command + " is not supported by this shell";
}

std::string command_not_found_message(const std::string& command) {
  return "Command " + command + " not found";
}

}  // namespace shell
