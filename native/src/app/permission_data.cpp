/*
 * Builds the tables that decide which commands the web UI may call. Each plugin's command names
 * are turned into pairs of allow and deny permissions, gathered in a manifest with a default set,
 * and stored under the plugin's key. build_permission_data then describes one capability, a list
 * of permission names for window "main", and has it resolved against those manifests. A command is
 * therefore declared in one place and granted in another: being in a table is not enough to be
 * callable. The names tie the two halves together, so a change to a command or key has to be made
 * in both.
 */
#include "app/permission_data.hpp"

#include <initializer_list>
#include <span>
#include <string>
#include <utility>

namespace app {
namespace {

using shell::PermissionManifest;
using shell::PermissionSet;

using Names = std::span<const std::string_view>;

// Permission ids use hyphens where commands use underscores: "emit_to" becomes "allow-emit-to".
// The capability's strings must be written in that form.
std::string allow_id(std::string_view command) {
  std::string out = "allow-";
  for (char c : command) out.push_back(c == '_' ? '-' : c);
  return out;
}

std::string deny_id(std::string_view command) {
  // Drops the six characters of "allow-" and keeps the converted rest, so both ids of a command
  // follow the same spelling: "emit_to" gives "deny-emit-to".
  return "deny-" + allow_id(command).substr(6);
}

std::vector<std::string> allow_ids(Names commands) {
  // The ids carry no plugin prefix, since a default set built from them sits inside that plugin's
  // own manifest.
  std::vector<std::string> out;
  for (auto command : commands) out.push_back(allow_id(command));
  return out;
}

// A manifest with an "allow-" and a "deny-" permission for each command.
PermissionManifest plugin_manifest(std::initializer_list<Names> command_groups, std::vector<std::string> defaults) {
  PermissionManifest manifest;
  for (const auto& group : command_groups) {
    for (auto command : group) {
      const std::string name(command);
      // The two permissions differ in where the command stands: in the second member for the allow
      // form, in the third for the deny form. The command itself keeps its underscores there; only
      // the ids are converted.
      manifest.permissions.emplace(allow_id(command), shell::Permission{allow_id(command), {name}, {}});
      manifest.permissions.emplace(deny_id(command), shell::Permission{deny_id(command), {}, {name}});
    }
  }
  // `defaults` is taken as given and not compared with the command groups, so each id in it must
  // match a command listed in one of them.
  manifest.default_set = PermissionSet{"default", std::move(defaults)};
  return manifest;
}

// Commands each plugin offers. Those granted to window "main" come first
// where a plugin is only partly granted.
constexpr std::string_view kAppGranted[] = {"version", "name", "shell_version", "identifier", "bundle_type",
                               "register_listener", "remove_listener"};
// Declared in the manifest but left out of its default set. As the capability names none of these
// on its own, window "main" does not get them.
constexpr std::string_view kAppOther[] = {"app_hide", "app_show", "default_window_icon", "set_app_theme",
                             "fetch_data_store_identifiers", "remove_data_store", "set_dock_visibility"};
constexpr std::string_view kEvent[] = {"listen", "unlisten", "emit", "emit_to"};
constexpr std::string_view kImage[] = {"new", "from_bytes", "from_path", "rgba", "size"};
constexpr std::string_view kMenu[] = {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                         "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text",
                         "is_enabled", "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
                         "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"};
constexpr std::string_view kPath[] = {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
                         "is_absolute"};
constexpr std::string_view kResources[] = {"close"};
constexpr std::string_view kTray[] = {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
                         "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"};
constexpr std::string_view kWebviewGranted[] = {"get_all_webviews", "webview_position", "webview_size",
                                   "internal_toggle_devtools"};
// As with the app commands, these have permissions that can be named, but neither the default set
// nor the capability names them.
constexpr std::string_view kWebviewOther[] = {"create_webview", "create_webview_window", "webview_close", "set_webview_size",
                                 "set_webview_position", "set_webview_focus", "set_webview_zoom", "webview_hide",
                                 "webview_show", "print", "reparent", "clear_all_browsing_data",
                                 "set_webview_background_color", "set_webview_auto_resize"};
// Window queries granted by the window's default set (start_dragging is granted on its own).
constexpr std::string_view kWindowDefault[] = {
    "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position", "inner_size",
    "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
    "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
    "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
    "theme", "title"};
// Kept apart from the default table so that it stays out of "core:window:default";
// build_permission_data names "core:window:allow-start-dragging" itself.
constexpr std::string_view kWindowDragging[] = {"start_dragging"};
// Commands that change the window: never granted to the web UI.
constexpr std::string_view kWindowOther[] = {
    "create", "center", "request_user_attention", "set_resizable", "set_maximizable", "set_minimizable",
    "set_closable", "set_title", "maximize", "unmaximize", "minimize", "unminimize", "show", "hide", "close",
    "destroy", "set_decorations", "set_shadow", "set_effects", "set_always_on_top", "set_always_on_bottom",
    "set_content_protected", "set_size", "set_min_size", "set_max_size", "set_size_constraints", "set_position",
    "set_fullscreen", "set_focus", "set_skip_taskbar", "set_cursor_grab", "set_cursor_visible",
    "set_cursor_icon", "set_cursor_position", "set_ignore_cursor_events", "start_resize_dragging",
    "set_progress_bar", "set_icon", "set_visible_on_all_workspaces", "set_title_bar_style", "set_theme",
    "toggle_maximize", "set_badge_count", "set_badge_label", "set_overlay_icon", "set_enabled",
    "set_background_color", "set_focusable", "set_simple_fullscreen"};
// Three of these form the default set, yet the capability names only "dialog:allow-open", so
// "message" and "save" are not granted to window "main" through it.
constexpr std::string_view kDialog[] = {"message", "save", "open", "ask", "confirm"};
constexpr std::string_view kLog[] = {"log"};
// Only "open" is granted, by the default set and by the capability alike; running, feeding and
// ending processes is declared but not given to the web UI.
constexpr std::string_view kShell[] = {"open", "execute", "spawn", "kill", "stdin_write"};
constexpr std::string_view kUpdater[] = {"check", "download", "install", "download_and_install"};

}  // namespace

shell::PermissionManifests build_permission_manifests() {
  shell::PermissionManifests manifests;

  // This manifest has no permissions of its own. Its default set names the default sets of the
  // nine "core:" manifests added below, so a single "core:default" in the capability covers them
  // all. A new "core:" plugin has to be listed here as well to be included.
  PermissionManifest core;
  core.default_set = PermissionSet{
      "default",
      {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
       "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
       "core:tray:default"}};
  manifests.emplace("core", std::move(core));

  // Both tables are declared, but only the first one supplies the defaults. Moving a command from
  // kAppOther to kAppGranted therefore grants it to window "main" by way of "core:default".
  manifests.emplace("core:app", plugin_manifest({kAppGranted, kAppOther}, allow_ids(kAppGranted)));
  manifests.emplace("core:event", plugin_manifest({kEvent}, allow_ids(kEvent)));
  manifests.emplace("core:image", plugin_manifest({kImage}, allow_ids(kImage)));
  manifests.emplace("core:menu", plugin_manifest({kMenu}, allow_ids(kMenu)));
  manifests.emplace("core:path", plugin_manifest({kPath}, allow_ids(kPath)));
  manifests.emplace("core:resources", plugin_manifest({kResources}, allow_ids(kResources)));
  manifests.emplace("core:tray", plugin_manifest({kTray}, allow_ids(kTray)));
  manifests.emplace("core:webview",
                    plugin_manifest({kWebviewGranted, kWebviewOther}, allow_ids(kWebviewGranted)));
  // All three tables are declared and only the queries become defaults. Adding one of the other
  // tables to the second argument would let the web UI change the window.
  manifests.emplace("core:window", plugin_manifest({kWindowDefault, kWindowDragging, kWindowOther},
                                                   allow_ids(kWindowDefault)));
  // The defaults are written out by hand from here on, except for the updater, so they must follow
  // the hyphenated spelling of allow_id.
  manifests.emplace("dialog", plugin_manifest({kDialog}, {"allow-message", "allow-save", "allow-open"}));
  manifests.emplace("log", plugin_manifest({kLog}, {"allow-log"}));
  manifests.emplace("shell", plugin_manifest({kShell}, {"allow-open"}));
  manifests.emplace("updater", plugin_manifest({kUpdater}, allow_ids(kUpdater)));
  return manifests;
}

shell::Result<shell::PermissionData> build_permission_data() {
  auto remote = shell::parse_url_pattern(kRemotePagePattern);
  if (!remote) return shell::fail("invalid remote page pattern");

  shell::Capability capability;
  capability.identifier = "main";
  // Has to stay equal to kMainWindowLabel, the label the window is built with; the two are
  // separate literals.
  capability.windows = {"main"};
  capability.contexts = {
      shell::ExecutionContext{shell::ExecutionContext::Kind::local, {}},
      shell::ExecutionContext{shell::ExecutionContext::Kind::remote, {*remote}},
  };
  // The event commands are granted again on their own, as the web UI's
  // script API listens to and emits events.
  capability.permissions = {"core:default",         "core:event:default",     "core:event:allow-emit",
                            "core:event:allow-listen", "core:event:allow-unlisten", "core:window:allow-start-dragging",
                            "dialog:allow-open",    "shell:allow-open",       "updater:default"};

  shell::PermissionData data;
  data.manifests = build_permission_manifests();
  // The manifests must be filled in before this call, because the names in the capability are
  // looked up in them.
  auto resolved = shell::resolve_capability(data.manifests, capability);
  if (!resolved) return shell::Error{resolved.error()};
  data.resolved = std::move(resolved).value();
  return data;
}

}  // namespace app
