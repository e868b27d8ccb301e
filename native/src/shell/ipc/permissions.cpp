/*
 * Turns a capability's permission references into tables of allowed and denied entries per
 * command, then decides each IPC call against them. Resolver expands sets recursively down to
 * single permissions and writes one entry per window and context; check_command looks the command
 * up by its full name and tests those entries against the caller. Patterns and page URLs pass
 * through the same split_url, so both sides are compared in the same normalized form. A plugin
 * command without a matching entry is refused, and a denied match outweighs an allowed one.
 */
#include "shell/ipc/permissions.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct ParsedUrl {
  std::string scheme;  // lower case
  std::string host;    // lower case
  unsigned port = 0;   // explicit or the scheme's default; 0 when unknown
  bool explicit_port = false;
  std::string path;    // "/" when empty; no query or fragment
};

bool host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

// Parses "scheme://host[:port][/path][?query][#fragment]". URLs with a user
// part, an IPv6 literal or unusual host characters are not parsed: nothing
// that needs them is ever granted, so refusing them is the safe answer.
std::optional<ParsedUrl> split_url(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  ParsedUrl out;
  for (char c : url.substr(0, sep)) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  out.scheme = lower_ascii(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  const auto auth_end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, auth_end);
  rest = auth_end == std::string_view::npos ? std::string_view{} : rest.substr(auth_end);

  std::string_view host = authority;
  // The first colon splits off the port. In "user:pw@host" the port text is then "pw@host" and
  // fails the digit test, as does the rest of an IPv6 literal; a lone "user@host" fails host_char.
  const auto colon = authority.find(':');
  if (colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    const std::string_view port = authority.substr(colon + 1);
    // Five digits at most keep the value below 100000, so it cannot overflow before the range
    // check.
    if (port.empty() || port.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    out.port = value;
    out.explicit_port = true;
  } else if (out.scheme == "http") {
    out.port = 80;
  } else if (out.scheme == "https") {
    out.port = 443;
  }
  if (host.empty() || !std::all_of(host.begin(), host.end(), host_char)) return std::nullopt;
  out.host = lower_ascii(host);

  const auto path_end = rest.find_first_of("?#");
  const std::string_view path = rest.substr(0, path_end);
  out.path.assign(path.empty() ? std::string_view("/") : path);
  return out;
}

// Glob over a path: "**" matches any text, "*" any text without "/", "?" one
// character other than "/". Dynamic programming, so no input can make it slow.
bool path_glob_matches(std::string_view glob, std::string_view path) {
  // reachable[j]: the glob consumed so far can match path[0, j).
  std::vector<char> reachable(path.size() + 1, 0);
  // Before any glob character is read only the empty prefix matches, so an empty glob matches only
  // an empty path.
  reachable[0] = 1;
  std::size_t i = 0;
  while (i < glob.size()) {
    std::vector<char> next(path.size() + 1, 0);
    if (glob[i] == '*') {
      const bool any = i + 1 < glob.size() && glob[i + 1] == '*';
      bool open = false;
      for (std::size_t j = 0; j <= path.size(); ++j) {
        if (reachable[j] != 0) open = true;
        next[j] = open ? 1 : 0;
        if (j < path.size() && !any && path[j] == '/') open = false;
      }
      i += any ? 2 : 1;
    } else {
      for (std::size_t j = 0; j < path.size(); ++j) {
        if (reachable[j] == 0) continue;
        if (glob[i] == '?' ? path[j] != '/' : glob[i] == path[j]) next[j + 1] = 1;
      }
      ++i;
    }
    reachable.swap(next);
  }
  return reachable[path.size()] != 0;
}

// Full IPC name of a command of the manifest `key`: "core:window" gives
// "plugin:window|cmd", "dialog" gives "plugin:dialog|cmd".
std::string full_command_name(std::string_view key, std::string_view command) {
  std::string_view plugin = key;
  if (plugin.starts_with("core:")) plugin.remove_prefix(5);
  std::string out(kPluginPrefix);
  out.append(plugin).append("|").append(command);
  return out;
}

// Collects the entries of one capability. It holds references to the manifests and the capability,
// so both must outlive it; stack_ lists the sets being expanded at the moment.
class Resolver {
 public:
  Resolver(const PermissionManifests& manifests, const Capability& capability)
      : manifests_(manifests), capability_(capability) {}

  // Resolves one reference: a set recurses into its members with its own manifest key as the
  // current key, a single permission adds its commands to out_.
  Status grant(std::string_view current_key, std::string_view reference) {
    std::string_view key = current_key;
    std::string_view id = reference;
    // The last colon splits, as manifest keys may contain one: "core:event:default" gives key
    // "core:event" and id "default".
    if (const auto colon = reference.rfind(':'); colon != std::string_view::npos) {
      key = reference.substr(0, colon);
      id = reference.substr(colon + 1);
    }
    const auto manifest = manifests_.find(std::string(key));
    if (manifest == manifests_.end()) return fail("unknown permission manifest: " + std::string(key));
    const std::string full = std::string(key) + ":" + std::string(id);
    // Only sets on the current path count as a cycle. A set reached twice along separate branches
    // is fine and merely adds its entries again.
    if (std::find(stack_.begin(), stack_.end(), full) != stack_.end()) {
      return fail("permission sets refer to each other: " + full);
    }

    const PermissionSet* set = nullptr;
    // Sets win over a permission with the same identifier, and default_set wins over a set named
    // "default".
    if (id == "default" && manifest->second.default_set) {
      set = &*manifest->second.default_set;
    } else if (const auto found = manifest->second.sets.find(std::string(id)); found != manifest->second.sets.end()) {
      set = &found->second;
    }
    if (set != nullptr) {
      stack_.push_back(full);
      for (const auto& member : set->permissions) {
        // An error leaves `full` on stack_, so the resolver must not be used after a failure;
        // resolve_capability drops it at once.
        if (auto status = grant(key, member); !status) return status;
      }
      stack_.pop_back();
      return Unit{};
    }

    const auto permission = manifest->second.permissions.find(std::string(id));
    if (permission == manifest->second.permissions.end()) return fail("unknown permission: " + full);
    add(key, permission->second.allow, out_.allowed);
    add(key, permission->second.deny, out_.denied);
    return Unit{};
  }

  ResolvedPermissions take() { return std::move(out_); }

 private:
  void add(std::string_view key, const std::vector<std::string>& commands, ResolvedCommands& into) {
    for (const auto& command : commands) {
      auto& entries = into[full_command_name(key, command)];
      // Two windows and two contexts give four entries. With no windows or no contexts the command
      // keeps an empty list, which matches nobody.
      for (const auto& window : capability_.windows) {
        for (const auto& context : capability_.contexts) entries.push_back({window, context});
      }
    }
  }

  const PermissionManifests& manifests_;
  const Capability& capability_;
  std::vector<std::string> stack_;
  ResolvedPermissions out_;
};

// Local and remote entries exclude each other: a page of the shell's own protocol never gains from
// a remote entry, even if its URL would match a pattern.
bool entry_matches(const ResolvedCommand& entry, const CallOrigin& origin) {
  if (!window_glob_matches(entry.window_glob, origin.window_label)) return false;
  if (entry.context.kind == ExecutionContext::Kind::local) return origin.own_protocol;
  if (origin.own_protocol) return false;
  return std::any_of(entry.context.urls.begin(), entry.context.urls.end(),
                     [&](const UrlPattern& pattern) { return url_matches(pattern, origin.page_url); });
}

bool any_entry_matches(const ResolvedCommands& commands, std::string_view command, const CallOrigin& origin) {
  const auto found = commands.find(std::string(command));
  if (found == commands.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const ResolvedCommand& entry) { return entry_matches(entry, origin); });
}

}  // namespace

std::optional<UrlPattern> parse_url_pattern(std::string_view pattern) {
  const auto parsed = split_url(pattern);
  if (!parsed || !parsed->explicit_port || !parsed->path.starts_with('/')) return std::nullopt;
  // split_url cuts the path at "?" or "#", which would silently shorten the glob, so such patterns
  // are refused. As a result "?" never reaches path_glob_matches as a wildcard from here.
  if (pattern.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  return UrlPattern{parsed->scheme, parsed->host, parsed->port, parsed->path};
}

bool url_matches(const UrlPattern& pattern, std::string_view url) {
  const auto parsed = split_url(url);
  return parsed && parsed->scheme == pattern.scheme && parsed->host == pattern.host &&
         parsed->port == pattern.port && path_glob_matches(pattern.path_glob, parsed->path);
}

bool window_glob_matches(std::string_view glob, std::string_view label) {
  // Greedy match with one backtracking point: linear in practice, quadratic at worst.
  std::size_t g = 0;
  std::size_t l = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (l < label.size()) {
    // "*" in the glob is kept out of the literal comparison; otherwise a "*" in the label would
    // use it up as plain text.
    if (g < glob.size() && (glob[g] == '?' || (glob[g] != '*' && glob[g] == label[l]))) {
      ++g;
      ++l;
    } else if (g < glob.size() && glob[g] == '*') {
      star = g++;
      resume = l;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries. For "ma*n" and "main" the star
      // first takes nothing, "n" fails on "i", then the star takes "i" and "n" matches.
      g = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

Result<ResolvedPermissions> resolve_capability(const PermissionManifests& manifests,
                                               const Capability& capability) {
  Resolver resolver(manifests, capability);
  for (const auto& reference : capability.permissions) {
    // There is no current manifest at this level, so a bare identifier could not be looked up;
    // grant gets an empty key below.
    if (reference.find(':') == std::string::npos) return fail("permission reference without a plugin: " + reference);
    if (auto status = resolver.grant({}, reference); !status) return Error{status.error()};
  }
  return resolver.take();
}

Status check_command(const PermissionData& data, std::string_view command, const CallOrigin& origin) {
  if (!command.starts_with(kPluginPrefix)) return Unit{};
  // Denied entries are asked first, so one match there refuses the call whatever is allowed.
  if (any_entry_matches(data.resolved.denied, command, origin) ||
      !any_entry_matches(data.resolved.allowed, command, origin)) {
    return fail(std::string(command) + " not allowed: no permission of this window grants it to this page");
  }
  return Unit{};
}

}  // namespace shell
