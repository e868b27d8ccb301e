/*
 * Keeps every page's event listeners in one list, in order of registration, and works out which of
 * them an emit reaches. Registering yields an id, and that id with its window and event is what
 * removes the listener again. An emit's target is first read from JSON into an optional label,
 * then matched by reached(), whose deliveries carry the ids that event_message puts into what the
 * page receives.
 */
#include "shell/ipc/events.hpp"

#include <algorithm>
#include <utility>

namespace shell {

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  // The ranges are spelled out so the locale plays no part; a byte of a non-ASCII UTF-8 character
  // fails the test.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

Result<std::optional<std::string>> read_event_target(const nlohmann::json* target) {
  if (target == nullptr || target->is_null()) return std::optional<std::string>{};
  if (target->is_string()) {
    const auto& text = target->get_ref<const std::string&>();
    if (text == "Any") return std::optional<std::string>{};
    return std::optional<std::string>{text};
  }
  if (target->is_object()) {
    const auto kind = target->find("kind");
    // Tested before the label, so {"kind":"Any","label":"main"} still means every window.
    if (kind != target->end() && kind->is_string() && kind->get_ref<const std::string&>() == "Any") {
      return std::optional<std::string>{};
    }
    const auto label = target->find("label");
    if (label != target->end() && label->is_string()) return std::optional<std::string>{label->get<std::string>()};
  }
  return fail("expected a window label, \"Any\" or {\"kind\",\"label\"}");
}

std::uint64_t EventRegistry::listen(std::string window_label, std::string event, std::optional<std::string> target,
                                    std::uint64_t handler) {
  // Ids are not reused after a removal, so a late unlisten with an old id finds nothing.
  const std::uint64_t id = next_id_++;
  listeners_.push_back(EventListener{id, std::move(window_label), std::move(event), std::move(target), handler});
  return id;
}

bool EventRegistry::unlisten(std::string_view window_label, std::string_view event, std::uint64_t id) {
  // The id alone is not enough: window and event must match too, so one window cannot remove
  // another's listener.
  const auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const EventListener& listener) {
    return listener.id == id && listener.window_label == window_label && listener.event == event;
  });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

void EventRegistry::drop_window(std::string_view window_label) {
  std::erase_if(listeners_, [&](const EventListener& listener) { return listener.window_label == window_label; });
}

std::vector<EventDelivery> EventRegistry::reached(std::string_view event,
                                                  const std::optional<std::string>& target) const {
  std::vector<EventDelivery> out;
  for (const auto& listener : listeners_) {
    if (listener.event != event) continue;
    if (target && listener.window_label != *target) continue;
    // A listener bound to a label skips emits to every window: one in "main" bound to "main" gets
    // an emit to "main", but not one without a target.
    if (listener.target && (!target || *listener.target != *target)) continue;
    // The label is copied, so the result stays valid when listeners_ changes during delivery.
    out.push_back(EventDelivery{listener.window_label, listener.handler, listener.id});
  }
  return out;
}

nlohmann::ordered_json event_message(std::string_view event, std::uint64_t listener_id,
                                     const nlohmann::ordered_json& payload) {
  nlohmann::ordered_json message = nlohmann::ordered_json::object();
  message["event"] = std::string(event);
  message["id"] = listener_id;
  message["payload"] = payload;
  return message;
}

}  // namespace shell
