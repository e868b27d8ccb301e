#pragma once
// Event listeners of the pages: each belongs to the document of one window
// that registered it and goes with that document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.hpp"

namespace shell {

// Event names: letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

// Who an event is for: every window (no label) or the window of one label.
// Read from the "target" argument: absent, null, "Any" or {"kind":"Any"} mean
// every window; a label text or {"label": L} (any other kind) means L.
Result<std::optional<std::string>> read_event_target(const nlohmann::json* target);

struct EventListener {
  std::uint64_t id = 0;
  std::string window_label;
  std::string event;
  std::optional<std::string> target;  // the label it listens for, or every emit
  std::uint64_t handler = 0;          // the page's callback id
};

// One listener reached by an emit.
struct EventDelivery {
  std::string window_label;
  std::uint64_t handler = 0;
  std::uint64_t listener_id = 0;
};

// Used on the event-loop thread only.
class EventRegistry {
 public:
  std::uint64_t listen(std::string window_label, std::string event, std::optional<std::string> target,
                       std::uint64_t handler);
  // Removes the window's listener `id` of `event`; false when there is none.
  bool unlisten(std::string_view window_label, std::string_view event, std::uint64_t id);
  // A new top-level document in the window: its listeners are gone.
  void drop_window(std::string_view window_label);
  // The listeners of `event` that an emit to `target` (every window when
  // absent) reaches: in a window of that label, listening for every emit or
  // for that label.
  [[nodiscard]] std::vector<EventDelivery> reached(std::string_view event,
                                                   const std::optional<std::string>& target) const;
  [[nodiscard]] std::size_t size() const { return listeners_.size(); }

 private:
  std::uint64_t next_id_ = 1;
  std::vector<EventListener> listeners_;
};

// The object a page's listener receives: {"event","id","payload"}, the
// payload's members in the order they were given.
nlohmann::ordered_json event_message(std::string_view event, std::uint64_t listener_id,
                                     const nlohmann::ordered_json& payload);

}  // namespace shell
