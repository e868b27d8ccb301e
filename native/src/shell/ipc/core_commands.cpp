/*
 * Answers the commands the shell itself provides: events, window actions, the file dialog, opening
 * URLs and facts about the app. `run_shell_command` finds the handler by the exact command name,
 * and the handler reads its arguments, acts, and answers through `call.responder`. Arguments are
 * checked before anything is done, so a rejected argument leaves no partial effect. Most handlers
 * answer before they return; the file dialog answers from a callback.
 */
#include "shell/ipc/core_commands.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.hpp"
#include "shell/ipc/events.hpp"

namespace shell {
namespace {

using Json = nlohmann::json;

// An explicit null counts as absent. The pointer leads into `call.args` and holds only while those
// stay unchanged.
const Json* optional_member(const Invoke& call, const char* key) {
  const auto it = call.args.find(key);
  return it == call.args.end() || it->is_null() ? nullptr : &*it;
}

// A failure to read the argument is passed on as it is; only a readable name with bad characters
// gets the message built here.
Result<std::string> take_event_name(const Invoke& call) {
  auto event = take_string_arg(call, "event");
  if (!event) return event;
  if (!is_valid_event_name(event.value())) {
    return fail(invalid_args("event", call.command,
                             "event names hold only letters, digits and the characters -, /, : and _"));
  }
  return event;
}

// When the target is optional and absent, `read_event_target` is handed the null pointer and
// decides what that means.
Result<std::optional<std::string>> take_target(const Invoke& call, bool required) {
  const Json* target = optional_member(call, "target");
  if (target == nullptr && required) {
    return fail(invalid_args("target", call.command, "command " + call.command + " missing required key target"));
  }
  auto read = read_event_target(target);
  if (!read) return fail(invalid_args("target", call.command, read.error()));
  return read;
}

// `handler` is the number of a callback in the page, while the value resolved is the listener's
// own id, which the page later gives to `unlisten` as `eventId`. Nothing is registered until all
// three arguments have been read.
void listen(App& app, Invoke& call) {
  auto event = take_event_name(call);
  if (!event) return call.responder.reject(event.error());
  auto target = take_target(call, false);
  if (!target) return call.responder.reject(target.error());
  auto handler = take_u64_arg(call, "handler");
  if (!handler) return call.responder.reject(handler.error());
  const auto id = app.events().listen(call.window_label, std::move(event).value(), std::move(target).value(),
                                      handler.value());
  call.responder.resolve(id);
}

void unlisten(App& app, Invoke& call) {
  auto event = take_event_name(call);
  if (!event) return call.responder.reject(event.error());
  auto id = take_u64_arg(call, "eventId");
  if (!id) return call.responder.reject(id.error());
  // The window label comes from the call and not from its arguments, so a page cannot name another
  // window here.
  app.events().unlisten(call.window_label, event.value(), id.value());
  call.responder.resolve(nullptr);
}

// Serves two commands: with `to_target` a missing target is an error, without it the target may be
// left out. The target is read first, so its error is the one reported when the event name is bad
// too.
void emit(App& app, Invoke& call, bool to_target) {
  auto target = take_target(call, to_target);
  if (!target) return call.responder.reject(target.error());
  auto event = take_event_name(call);
  if (!event) return call.responder.reject(event.error());
  const Json* payload = optional_member(call, "payload");
  // A missing payload is delivered as JSON null. A given one is copied into the ordered type that
  // delivery takes.
  app.deliver_event(event.value(), target.value(),
                    payload != nullptr ? nlohmann::ordered_json(*payload) : nlohmann::ordered_json(nullptr));
  call.responder.resolve(nullptr);
}

// The member pointer lets the window commands share one lookup and one way of answering. A window
// that is found but no longer open is treated as missing.
void window_action(App& app, Invoke& call, Status (Window::*action)()) {
  Window* window = app.window(call.window_label);
  if (window == nullptr || !window->is_open()) return call.responder.reject("window not found: " + call.window_label);
  auto done = (window->*action)();
  if (!done) return call.responder.reject(done.error());
  call.responder.resolve(nullptr);
}

// {"multiple","directory","title","defaultPath","filters":[{"name","extensions"}]}, all optional.
Result<FileDialogOptions> read_dialog_options(const Invoke& call) {
  // Fields that are absent or null keep the defaults of `FileDialogOptions`; a field of the wrong
  // type fails the whole call.
  FileDialogOptions options;
  const Json* given = optional_member(call, "options");
  if (given == nullptr) return options;
  // Names the argument and command in each error, so the checks below need to state only the
  // reason.
  const auto bad = [&](const std::string& why) { return fail(invalid_args("options", call.command, why)); };
  if (!given->is_object()) return bad(std::string("invalid type: ") + given->type_name() + ", expected an object");
  // Leaves `into` untouched when the key is absent or null. It returns a bare reason, which the
  // caller wraps with `bad`.
  const auto flag = [&](const char* key, bool& into) -> Status {
    const auto it = given->find(key);
    if (it == given->end() || it->is_null()) return Unit{};
    if (!it->is_boolean()) return fail(std::string(key) + " must be a boolean");
    into = it->get<bool>();
    return Unit{};
  };
  if (auto s = flag("multiple", options.multiple); !s) return bad(s.error());
  if (auto s = flag("directory", options.directory); !s) return bad(s.error());
  if (const auto it = given->find("title"); it != given->end() && !it->is_null()) {
    if (!it->is_string()) return bad("title must be a text");
    options.title = it->get<std::string>();
  }
  if (const auto it = given->find("defaultPath"); it != given->end() && !it->is_null()) {
    if (!it->is_string()) return bad("defaultPath must be a text");
    options.default_path = it->get<std::string>();
  }
  if (const auto it = given->find("filters"); it != given->end() && !it->is_null()) {
    if (!it->is_array()) return bad("filters must be an array");
    for (const auto& item : *it) {
      // For an item that is not an object both iterators become `end()`, and the test below asks
      // for an object first, so neither is dereferenced unless it points at a member.
      const auto name = item.is_object() ? item.find("name") : item.end();
      const auto extensions = item.is_object() ? item.find("extensions") : item.end();
      if (!item.is_object() || name == item.end() || !name->is_string() || extensions == item.end() ||
          !extensions->is_array()) {
        return bad("each filter needs a name text and an extensions array");
      }
      // {"name":"Images","extensions":["png","jpg"]} becomes one filter with two extensions. An
      // empty array is accepted and gives a filter with none.
      FileFilter filter{name->get<std::string>(), {}};
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) return bad("filter extensions must be texts");
        filter.extensions.push_back(extension.get<std::string>());
      }
      options.filters.push_back(std::move(filter));
    }
  }
  return options;
}

void dialog_open(App& app, Invoke& call) {
  auto options = read_dialog_options(call);
  if (!options) return call.responder.reject(options.error());
  Window* window = app.window(call.window_label);
  if (window == nullptr || !window->is_open()) return call.responder.reject("window not found: " + call.window_label);
  // Copied out because the callback may run after `options` is gone.
  const bool multiple = options.value().multiple;
  // The responder is captured by value for the same reason: the answer may come after this
  // function has returned and `call` has ended.
  app.backend().open_file_dialog(
      *window, options.value(), [responder = call.responder, multiple](std::optional<std::vector<std::string>> paths) {
        // No choice, or an empty list, resolves to null. Otherwise the shape follows the request,
        // not the number chosen: one file "/a" gives ["/a"] with `multiple` and "/a" without.
        if (!paths || paths->empty()) return responder.resolve(nullptr);
        if (multiple) return responder.resolve(*paths);
        responder.resolve(paths->front());
      });
}

void shell_open(App& app, Invoke& call) {
  auto path = take_string_arg(call, "path");
  if (!path) return call.responder.reject(path.error());
  // Despite its key, `path` has to be a URL. The test comes before the backend call, so local
  // paths and other schemes do not reach the system's opener.
  if (!is_openable_url(path.value())) {
    return call.responder.reject("only http(s) and mailto URLs can be opened: " + path.value());
  }
  auto opened = app.backend().open_uri(path.value());
  if (!opened) return call.responder.reject(opened.error());
  call.responder.resolve(nullptr);
}

using Handler = std::function<void(App&, Invoke&)>;

// Built on the first call and constant afterwards, so the reference stays valid for the life of
// the process. The two emit commands need lambdas to fix `to_target`, and the window commands to
// choose the action.
const std::map<std::string, Handler, std::less<>>& handlers() {
  static const std::map<std::string, Handler, std::less<>> table{
      {"plugin:event|listen", listen},
      {"plugin:event|unlisten", unlisten},
      {"plugin:event|emit", [](App& app, Invoke& call) { emit(app, call, false); }},
      {"plugin:event|emit_to", [](App& app, Invoke& call) { emit(app, call, true); }},
      {"plugin:window|start_dragging",
       [](App& app, Invoke& call) { window_action(app, call, &Window::start_dragging); }},
      {"plugin:window|internal_toggle_maximize",
       [](App& app, Invoke& call) { window_action(app, call, &Window::toggle_maximize); }},
      {"plugin:dialog|open", dialog_open},
      {"plugin:shell|open", shell_open},
      {"plugin:app|version",
       [](App& app, Invoke& call) { call.responder.resolve(app.context().config.version); }},
      {"plugin:app|name",
       [](App& app, Invoke& call) { call.responder.resolve(app.context().config.product_name); }},
      {"plugin:app|identifier",
       [](App& app, Invoke& call) { call.responder.resolve(app.context().config.identifier); }},
  };
  return table;
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool is_openable_url(std::string_view url) {
  for (char c : url) {
    // Refuses spaces and control characters anywhere in the text. Without the cast, bytes from
    // 0x80 up would be negative where `char` is signed, and refused as well.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (starts_with_ci(url, scheme)) {
      const auto host = url.substr(scheme.size());
      return !host.empty() && host.front() != '/';
    }
  }
  // 7 is the length of "mailto:", so at least one character must follow it.
  return starts_with_ci(url, "mailto:") && url.size() > 7;
}

// False means the name is not in the table and the call is still unanswered, so the caller can try
// elsewhere. True means a handler took it, not that it succeeded; the answer may have been a
// rejection or may still be to come.
bool run_shell_command(App& app, Invoke& call) {
  const auto& table = handlers();
  const auto it = table.find(call.command);
  if (it == table.end()) return false;
  it->second(app, call);
  return true;
}

}  // namespace shell
