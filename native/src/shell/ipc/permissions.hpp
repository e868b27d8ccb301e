#pragma once
// Permission manifests of the shell's built-in plugins and the plugins, the
// permissions resolved for the program's windows, and the check every IPC
// call of a shell or plugin command goes through.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace shell {

// One permission of a manifest: the commands it allows or denies.
struct Permission {
  std::string identifier;  // "allow-open"
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// A named list of permission references. A reference without ":" names a
// permission or set of the same manifest; "core:event:default" names one of
// another manifest (the text after the last ":" is the identifier).
struct PermissionSet {
  std::string identifier;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;  // by identifier
  std::map<std::string, PermissionSet> sets;      // further sets, by identifier
};

// Keyed by plugin key: "core", "core:window", "dialog", ...; the map keeps key order.
using PermissionManifests = std::map<std::string, PermissionManifest>;

// A page URL pattern: scheme, host and port must equal, the path must match
// `path_glob` ("**" any text, "*" any text without "/").
struct UrlPattern {
  std::string scheme;  // lower case
  std::string host;    // lower case
  unsigned port = 0;
  std::string path_glob;
};

// Parses "http://localhost:3001/**"; nothing when the pattern has no explicit
// port, a user part, or is not of that form.
std::optional<UrlPattern> parse_url_pattern(std::string_view pattern);

// Where the calling page comes from: the shell's own page protocol (local) or
// an URL that must match one of the entry's patterns (remote).
struct ExecutionContext {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::vector<UrlPattern> urls;  // remote only
};

struct ResolvedCommand {
  std::string window_glob;  // "main"
  ExecutionContext context;
};

// Full command name ("plugin:dialog|open") to its entries, one per grant and context.
using ResolvedCommands = std::map<std::string, std::vector<ResolvedCommand>>;

struct ResolvedPermissions {
  ResolvedCommands allowed;
  ResolvedCommands denied;
};

// A capability as written before resolution: which windows, which contexts,
// which permission references ("core:default", "dialog:allow-open").
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<ExecutionContext> contexts;
  std::vector<std::string> permissions;
};

struct PermissionData {
  PermissionManifests manifests;
  ResolvedPermissions resolved;
};

// Resolves a capability against the manifests: every command each reference
// reaches gets one entry per window and context. Fails on an unknown
// manifest, permission or set, or a cycle of sets.
Result<ResolvedPermissions> resolve_capability(const PermissionManifests& manifests,
                                               const Capability& capability);

// The calling page of one IPC call.
struct CallOrigin {
  std::string_view window_label;
  std::string_view page_url;
  bool own_protocol = false;  // the page was served by the shell's own page protocol
};

// Allows or refuses one IPC call. The program's own commands (no "plugin:"
// prefix) always pass; a plugin command needs an allowed entry matching the
// window and the page, and no matching denied entry. The error names the command.
Status check_command(const PermissionData& data, std::string_view command, const CallOrigin& origin);

// "*" matches any text, "?" one character; everything else is literal.
bool window_glob_matches(std::string_view glob, std::string_view label);

// Whether a page URL matches the pattern (scheme and host compared without
// case, port exactly, any query or fragment ignored).
bool url_matches(const UrlPattern& pattern, std::string_view url);

}  // namespace shell
