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

std::string type_name(const nlohmann::json& value) { return value.type_name(); }

}  // namespace

Result<std::string> take_string_arg(const Invoke& call, const std::string& key) {
  const auto it = call.args.find(key);
  if (it == call.args.end()) {
    return fail(invalid_args(key, call.command,
                             "command " + call.command + " missing required key " + key));
  }
  if (!it->is_string()) {
    return fail(invalid_args(key, call.command,
                             "invalid type: " + type_name(*it) + ", expected a string"));
  }
  return it->get<std::string>();
}

Result<std::vector<std::string>> take_string_array_arg(const Invoke& call, const std::string& key) {
  const auto it = call.args.find(key);
  if (it == call.args.end()) {
    return fail(invalid_args(key, call.command,
                             "command " + call.command + " missing required key " + key));
  }
  if (!it->is_array()) {
    return fail(invalid_args(key, call.command,
                             "invalid type: " + type_name(*it) + ", expected a sequence"));
  }
  std::vector<std::string> items;
  items.reserve(it->size());
  for (const auto& item : *it) {
    if (!item.is_string()) {
      return fail(invalid_args(key, call.command,
                               "invalid type: " + type_name(item) + ", expected a string"));
    }
    items.push_back(item.get<std::string>());
  }
  return items;
}

Result<std::uint64_t> take_u64_arg(const Invoke& call, const std::string& key) {
  const auto it = call.args.find(key);
  if (it == call.args.end()) {
    return fail(invalid_args(key, call.command,
                             "command " + call.command + " missing required key " + key));
  }
  if (!it->is_number_unsigned()) {
    return fail(invalid_args(key, call.command,
                             "invalid type: " + type_name(*it) + ", expected a non-negative integer"));
  }
  return it->get<std::uint64_t>();
}

std::string not_supported_message(const std::string& command) {
  return "Command " + command + " is not supported by this shell";
}

std::string command_not_found_message(const std::string& command) {
  return "Command " + command + " not found";
}

}  // namespace shell
