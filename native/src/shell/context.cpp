/*
 * Parses and orders semantic versions, splits absolute URLs into their parts, and turns
 * asset-scope globs into folders. The three jobs share no state and work on their arguments alone.
 * Both parsers fill a local value and return it only after the last check has passed, so a caller
 * gets a complete result or an error quoting the input. Scope resolution reports no errors: a glob
 * it cannot resolve just adds nothing to the list.
 */
#include "shell/context.hpp"
#include "shell/ascii.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace shell {
namespace {
using shell::ascii::is_alpha;
using shell::ascii::is_digit;

// Serves version numbers and URL ports alike. "0" is accepted, while "", "01", "+1" and "1a" give
// nullopt.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), is_digit)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits are already checked, so what fails here is overflow: 18446744073709551616, one
  // above the 64-bit maximum, gives nullopt.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_digit(c) && !is_alpha(c) && c != '-') return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  const auto invalid = [&] { return fail("invalid version: \"" + std::string(text) + "\""); };
  SemVer version;
  std::string_view core = text;
  // Build metadata has to come off first because it may contain dashes: "1.0.0+a-b" gives metadata
  // "a-b" and no pre-release. Looking for the dash first would cut the metadata in two.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build_metadata = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build_metadata)) return invalid();
    core = core.substr(0, plus);
  }
  // Splits at the first dash only, so later ones stay in the identifiers: "1.0.0-rc-1.2" has the
  // pre-release "rc-1.2".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre_release)) return invalid();
    core = core.substr(0, dash);
  }
  const auto first = core.find('.');
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos || core.find('.', second + 1) != std::string_view::npos) {
    return invalid();
  }
  const auto major = parse_number(core.substr(0, first));
  const auto minor = parse_number(core.substr(first + 1, second - first - 1));
  const auto patch = parse_number(core.substr(second + 1));
  if (!major || !minor || !patch) return invalid();
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

namespace {

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = std::all_of(a.begin(), a.end(), is_digit);
  const bool b_numeric = std::all_of(b.begin(), b.end(), is_digit);
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  if (a_numeric) {
    // Any length: by the digits that matter, then digit by digit.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    // For a run of zeros the search returns npos; the clamp to the length makes it an empty text,
    // which ranks below any other number.
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    // With leading zeros gone, more digits means a larger number: "10" ranks above "9", though a
    // text comparison would say the opposite. At equal length, text order and numeric order agree.
    if (a.size() != b.size()) return a.size() <=> b.size();
  }
  const int order = a.compare(b);
  return order < 0 ? std::strong_ordering::less : order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace

// Can return equal for versions that operator== tells apart, such as 1.0.0+a and 1.0.0+b.
std::strong_ordering precedence(const SemVer& a, const SemVer& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  // True orders above false, so the side without a pre-release wins: 1.0.0 ranks above 1.0.0-rc.
  // Two plain releases are equal.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  std::string_view left = a.pre_release;
  std::string_view right = b.pre_release;
  while (true) {
    const auto left_dot = left.find('.');
    const auto right_dot = right.find('.');
    if (auto order = compare_identifier(left.substr(0, left_dot), right.substr(0, right_dot)); order != 0) return order;
    const bool left_more = left_dot != std::string_view::npos;
    const bool right_more = right_dot != std::string_view::npos;
    // One list has run out with all identifiers equal so far: "alpha" against "alpha.1" compares
    // false with true, hence less.
    if (!left_more || !right_more) return left_more <=> right_more;
    left.remove_prefix(left_dot + 1);
    right.remove_prefix(right_dot + 1);
  }
}

// For a version from parse_semver this gives back the parsed text exactly, since leading zeros
// were refused there.
std::string to_string(const SemVer& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build_metadata.empty()) text += "+" + version.build_metadata;
  return text;
}

std::string Url::text() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out + path;
}

Result<Url> parse_url(std::string_view text) {
  const auto invalid = [&](const char* why) {
    return fail("invalid URL \"" + std::string(text) + "\": " + why);
  };
  const auto colon = text.find("://");
  // Refusing an empty scheme here also keeps the front() call below valid.
  if (colon == std::string_view::npos || colon == 0) return invalid("missing scheme");
  Url url;
  url.scheme = std::string(text.substr(0, colon));
  if (!is_alpha(url.scheme.front())) return invalid("bad scheme");
  for (char& c : url.scheme) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return invalid("bad scheme");
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view rest = text.substr(colon + 3);
  const auto path_start = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, path_start);
  url.path = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
  if (url.path.front() != '/') url.path.insert(url.path.begin(), '/');
  if (authority.find('@') != std::string_view::npos) return invalid("credentials are not allowed");
  // The port is what follows the last colon, so "h:" and "h:65536" are bad ports. An earlier colon
  // stays in the host and is refused there.
  if (const auto port_colon = authority.rfind(':'); port_colon != std::string_view::npos) {
    const auto number = parse_number(authority.substr(port_colon + 1));
    if (!number || *number > std::numeric_limits<std::uint16_t>::max()) return invalid("bad port");
    url.port = static_cast<std::uint16_t>(*number);
    authority = authority.substr(0, port_colon);
  }
  // Tested after the port is cut off, so that ":80" counts as having no host.
  if (authority.empty()) return invalid("missing host");
  for (char c : authority) {
    if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.') return invalid("bad host");
  }
  url.host = std::string(authority);
  std::transform(url.host.begin(), url.host.end(), url.host.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  for (char c : url.path) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and refused as
    // control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return invalid("bad character in path");
  }
  return url;
}

namespace {

// "/a/b" -> "a/b" when every piece is a plain name; "" stays "".
std::optional<std::filesystem::path> plain_sub_folder(std::string_view text) {
  std::filesystem::path sub;
  while (!text.empty()) {
    if (text.front() != '/') return std::nullopt;
    text.remove_prefix(1);
    // Each round takes one slash and the name after it. "/a//b" and "/a/" both produce an empty
    // piece and are refused.
    const std::string_view piece = text.substr(0, text.find('/'));
    if (piece.empty() || piece == "." || piece == ".." || piece.find_first_of("*?[]{}\\") != std::string_view::npos) {
      return std::nullopt;
    }
    // The piece holds no slash, so on POSIX the append cannot replace what has been built so far
    // with an absolute path.
    sub /= std::string(piece);
    text.remove_prefix(piece.size());
  }
  return sub;
}

}  // namespace

std::vector<std::filesystem::path> resolve_scope_folders(std::span<const std::string> globs,
                                                         const ScopeFolders& folders) {
  const std::pair<std::string_view, const std::optional<std::filesystem::path>*> variables[] = {
      {"$HOME", &folders.home},         {"$AUDIO", &folders.audio},     {"$DOWNLOAD", &folders.download},
      {"$DOCUMENT", &folders.document}, {"$DESKTOP", &folders.desktop}, {"$APPDATA", &folders.app_data},
  };
  std::vector<std::filesystem::path> resolved;
  for (const std::string& glob : globs) {
    if (!glob.ends_with("/**")) continue;
    const std::string_view head = std::string_view(glob).substr(0, glob.size() - 3);
    for (const auto& [name, folder] : variables) {
      if (!head.starts_with(name) || (head.size() > name.size() && head[name.size()] != '/')) continue;
      const auto sub = plain_sub_folder(head.substr(name.size()));
      // An empty sub-folder returns the folder itself, because appending an empty path would add a
      // trailing separator.
      if (sub && *folder && (*folder)->is_absolute()) resolved.push_back(sub->empty() ? **folder : **folder / *sub);
      break;
    }
  }
  return resolved;
}

}  // namespace shell
