#include "shell/ipc/permissions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/permission_data.hpp"

namespace {

const shell::PermissionData& data() {
  static const shell::PermissionData built = [] {
    auto result = app::build_permission_data();
    if (!result) throw std::runtime_error(result.error());
    return std::move(result).value();
  }();
  return built;
}

constexpr std::string_view kPage = "http://localhost:3001/";

struct DecisionCase {
  std::string_view command;
  std::string_view window;
  std::string_view url;
  bool own_protocol;
  bool allowed;
};

TEST(Permissions, DecidesCallsOfWindowMain) {
  const DecisionCase cases[] = {
      {"plugin:dialog|open", "main", "http://localhost:3001/desktop-auth?x=1#y", false, true},
      {"plugin:window|start_dragging", "main", kPage, false, true},
      {"plugin:window|internal_toggle_maximize", "main", kPage, false, true},
      {"plugin:event|listen", "main", kPage, false, true},
      {"plugin:updater|download_and_install", "main", kPage, false, true},
      {"plugin:shell|open", "main", kPage, false, true},
      {"plugin:window|start_dragging", "main", "pavix://localhost/", true, true},
      // Not granted.
      {"plugin:dialog|save", "main", kPage, false, false},
      {"plugin:dialog|message", "main", kPage, false, false},
      {"plugin:log|log", "main", kPage, false, false},
      {"plugin:window|minimize", "main", kPage, false, false},
      {"plugin:window|close", "main", kPage, false, false},
      {"plugin:window|set_title", "main", kPage, false, false},
      {"plugin:shell|execute", "main", kPage, false, false},
      {"plugin:app|app_hide", "main", kPage, false, false},
      {"plugin:nothing|here", "main", kPage, false, false},
      {"plugin:dialog|OPEN", "main", kPage, false, false},
      {"plugin:dialog|open ", "main", kPage, false, false},
      // Another window.
      {"plugin:window|start_dragging", "other", kPage, false, false},
      {"plugin:dialog|open", "mainx", kPage, false, false},
      {"plugin:dialog|open", "", kPage, false, false},
      {"plugin:dialog|open", "other", "pavix://localhost/", true, false},
      // Other pages.
      {"plugin:dialog|open", "main", "http://localhost:3002/", false, false},
      {"plugin:dialog|open", "main", "https://localhost:3001/", false, false},
      {"plugin:dialog|open", "main", "http://localhost:3001.evil/", false, false},
      {"plugin:dialog|open", "main", "http://localhost.evil:3001/", false, false},
      {"plugin:dialog|open", "main", "http://localhost/", false, false},
      {"plugin:dialog|open", "main", "http://127.0.0.1:3001/", false, false},
      {"plugin:dialog|open", "main", "http://evil@localhost:3001/", false, false},
      {"plugin:dialog|open", "main", "http://localhost:3001@evil.com/", false, false},
      {"plugin:dialog|open", "main", "ws://localhost:3001/", false, false},
      {"plugin:dialog|open", "main", "", false, false},
      {"plugin:dialog|open", "main", "localhost:3001/", false, false},
      // Own commands pass whatever the page.
      {"check_for_updates", "main", kPage, false, true},
      {"read_audio_files_in_dir", "main", "https://www.youtube.com/", false, true},
      {"get_app_build_info", "main", "pavix://localhost/", true, true},
  };
  for (const auto& c : cases) {
    const auto status = shell::check_command(data(), c.command, {c.window, c.url, c.own_protocol});
    EXPECT_EQ(status.ok(), c.allowed) << c.command << " window=" << c.window << " url=" << c.url;
    if (!status.ok()) {
      EXPECT_NE(status.error().find(std::string(c.command)), std::string::npos) << status.error();
    }
  }
}

TEST(Permissions, DataHasTheDocumentedShape) {
  const auto& manifests = data().manifests;
  const std::vector<std::string> keys = {"core",         "core:app",   "core:event",     "core:image", "core:menu",
                                         "core:path",    "core:resources", "core:tray", "core:webview",
                                         "core:window",  "dialog",     "log",            "shell",      "updater"};
  std::vector<std::string> actual_keys;
  std::size_t total = 0;
  for (const auto& [key, manifest] : manifests) {
    actual_keys.push_back(key);
    total += manifest.permissions.size();
    EXPECT_TRUE(manifest.sets.empty()) << key;
    ASSERT_TRUE(manifest.default_set) << key;
    for (const auto& [id, permission] : manifest.permissions) {
      EXPECT_EQ(permission.allow.size() + permission.deny.size(), 1U) << key << " " << id;
    }
  }
  EXPECT_EQ(actual_keys, keys);
  EXPECT_EQ(total, 348U);

  const std::map<std::string, std::size_t> permissions_per_key = {
      {"core", 0},        {"core:app", 28},     {"core:event", 8},     {"core:image", 10}, {"core:menu", 44},
      {"core:path", 16},  {"core:resources", 2}, {"core:tray", 22},    {"core:webview", 36},
      {"core:window", 152}, {"dialog", 10},     {"log", 2},            {"shell", 10},      {"updater", 8}};
  for (const auto& [key, count] : permissions_per_key) EXPECT_EQ(manifests.at(key).permissions.size(), count) << key;

  EXPECT_EQ(manifests.at("core:app").permissions.at("deny-set-app-theme").deny,
            std::vector<std::string>{"set_app_theme"});
  EXPECT_EQ(manifests.at("core:window").default_set->permissions.size(), 26U);
  EXPECT_EQ(manifests.at("dialog").default_set->permissions,
            (std::vector<std::string>{"allow-message", "allow-save", "allow-open"}));
  EXPECT_EQ(manifests.at("core").default_set->permissions.front(), "core:path:default");
  EXPECT_EQ(manifests.at("core").default_set->permissions.back(), "core:tray:default");

  const auto& allowed = data().resolved.allowed;
  EXPECT_TRUE(data().resolved.denied.empty());
  EXPECT_EQ(allowed.size(), 95U);
  std::map<std::string, std::size_t> per_plugin;
  for (const auto& [command, entries] : allowed) {
    const auto bar = command.find('|');
    ++per_plugin[command.substr(7, bar - 7)];
    std::size_t expected_grants = 1;
    if (command == "plugin:event|emit" || command == "plugin:event|listen" || command == "plugin:event|unlisten") {
      expected_grants = 3;
    } else if (command == "plugin:event|emit_to") {
      expected_grants = 2;
    }
    ASSERT_EQ(entries.size(), 2 * expected_grants) << command;
    std::size_t local = 0;
    for (const auto& entry : entries) {
      EXPECT_EQ(entry.window_glob, "main");
      if (entry.context.kind == shell::ExecutionContext::Kind::local) {
        ++local;
      } else {
        ASSERT_EQ(entry.context.urls.size(), 1U);
        EXPECT_EQ(entry.context.urls[0].port, 3001U);
      }
    }
    EXPECT_EQ(local, expected_grants) << command;
  }
  const std::map<std::string, std::size_t> expected_per_plugin = {
      {"app", 7},   {"dialog", 1},  {"event", 4},    {"image", 5},   {"menu", 22},    {"path", 8},
      {"resources", 1}, {"shell", 1}, {"tray", 11}, {"updater", 4}, {"webview", 4}, {"window", 27}};
  EXPECT_EQ(per_plugin, expected_per_plugin);
}

TEST(Permissions, ResolutionRefusesBrokenReferences) {
  shell::PermissionManifests manifests;
  shell::PermissionManifest loop;
  loop.sets["a"] = {"a", {"b"}};
  loop.sets["b"] = {"b", {"a"}};
  loop.permissions["allow-x"] = {"allow-x", {"x"}, {}};
  manifests["p"] = loop;
  const auto with = [&](std::string ref) {
    return shell::resolve_capability(manifests, {"c", {"main"}, {{}}, {std::move(ref)}});
  };
  EXPECT_TRUE(with("p:allow-x").ok());
  EXPECT_EQ(with("p:allow-x").value().allowed.count("plugin:p|x"), 1U);
  EXPECT_FALSE(with("p:a").ok());          // sets refer to each other
  EXPECT_FALSE(with("p:allow-y").ok());    // unknown permission
  EXPECT_FALSE(with("q:allow-x").ok());    // unknown manifest
  EXPECT_FALSE(with("p:default").ok());    // no default set
}

TEST(Permissions, GlobsAndUrlPatterns) {
  struct GlobCase {
    std::string_view glob, label;
    bool match;
  };
  const GlobCase globs[] = {{"main", "main", true}, {"main", "Main", false}, {"main*", "main-2", true},
                            {"m?in", "main", true}, {"*", "", true},         {"a*b*c", "axxbyyc", true},
                            {"a*b*c", "axxbyy", false}, {"", "main", false}};
  for (const auto& g : globs) EXPECT_EQ(shell::window_glob_matches(g.glob, g.label), g.match) << g.glob << " " << g.label;

  const auto any = shell::parse_url_pattern("http://localhost:3001/**");
  ASSERT_TRUE(any);
  EXPECT_TRUE(shell::url_matches(*any, "HTTP://LocalHost:3001/a/b/c?q"));
  EXPECT_TRUE(shell::url_matches(*any, "http://localhost:3001"));
  const auto one = shell::parse_url_pattern("http://localhost:3001/a/*");
  ASSERT_TRUE(one);
  EXPECT_TRUE(shell::url_matches(*one, "http://localhost:3001/a/b"));
  EXPECT_FALSE(shell::url_matches(*one, "http://localhost:3001/a/b/c"));
  EXPECT_FALSE(shell::parse_url_pattern("http://localhost/**"));  // no explicit port
  EXPECT_FALSE(shell::parse_url_pattern("http://localhost:99999/**"));
}

}  // namespace
