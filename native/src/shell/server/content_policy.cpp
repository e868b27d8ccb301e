/*
 * Builds the content-security policy sent with one page and writes the matching nonces into that
 * page's HTML. page_policy parses the configured text into directives, has fill_nonces swap the
 * placeholders in the body for random numbers, adds the returned sources to the script and style
 * directives, and serializes the list again. The body is changed in place, so the returned policy
 * fits only the body as that call left it.
 */
#include "shell/server/content_policy.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "shell/server/assets.hpp"
#include "shell/ascii.hpp"

namespace shell {
namespace {
using shell::ascii::equals_ignore_case;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    // Trailing white space leaves an empty run here, which must not become a word.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Names match without case and the first match wins, as browsers ignore later duplicates of a
// directive. The reference points into the vector, so it holds only until the next insertion.
PolicyDirective& directive_named(std::vector<PolicyDirective>& directives, std::string_view name) {
  for (PolicyDirective& directive : directives) {
    if (equals_ignore_case(directive.name, name)) return directive;
  }
  // Without its own directive the page falls back to default-src; start from
  // that so that adding sources only widens what applied before.
  PolicyDirective added{std::string(name), {}};
  for (const PolicyDirective& directive : directives) {
    if (equals_ignore_case(directive.name, "default-src")) added.sources = directive.sources;
  }
  directives.push_back(std::move(added));
  return directives.back();
}

}  // namespace

std::vector<PolicyDirective> parse_policy(std::string_view policy) {
  std::vector<PolicyDirective> directives;
  while (!policy.empty()) {
    // Without a further ";" find gives npos, which min turns into the length of the rest. For
    // "img-src *", 9 characters long, end is 9 and the prefix removed below is min(10, 9) = 9,
    // which ends the loop.
    const std::size_t end = std::min(policy.find(';'), policy.size());
    std::vector<std::string> words = split_words(policy.substr(0, end));
    if (!words.empty()) {
      PolicyDirective directive{std::move(words.front()), {}};
      directive.sources.assign(std::make_move_iterator(words.begin() + 1),
                               std::make_move_iterator(words.end()));
      directives.push_back(std::move(directive));
    }
    policy.remove_prefix(std::min(end + 1, policy.size()));
  }
  return directives;
}

std::string serialize_policy(const std::vector<PolicyDirective>& directives) {
  std::string text;
  for (const PolicyDirective& directive : directives) {
    if (!text.empty()) text += ' ';
    text += directive.name;
    for (const std::string& source : directive.sources) {
      text += ' ';
      text += source;
    }
    text += ';';
  }
  return text;
}

std::optional<std::string> fresh_nonce() {
  std::array<unsigned char, sizeof(std::uint64_t)> bytes{};
  // Any result but 1 means no random bytes were produced; going on would turn the zeroed array
  // into the guessable nonce "0".
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.data(), bytes.size());
  return std::to_string(value);
}

std::vector<std::string> fill_nonces(std::string& body, std::string_view placeholder) {
  std::vector<std::string> sources;
  if (placeholder.empty()) return sources;
  for (std::size_t at = body.find(placeholder); at != std::string::npos;
       at = body.find(placeholder, at)) {
    const std::optional<std::string> nonce = fresh_nonce();
    const std::string text = nonce.value_or("");
    body.replace(at, placeholder.size(), text);
    // Continues behind the inserted digits; after a failed nonce the text is empty and the search
    // resumes where the placeholder stood.
    at += text.size();
    if (nonce) sources.push_back("'nonce-" + *nonce + "'");
  }
  return sources;
}

std::string page_policy(std::string_view policy, std::string& body,
                        std::span<const std::string_view> script_hashes) {
  std::vector<PolicyDirective> directives = parse_policy(policy);
  const std::vector<std::string> script_nonces = fill_nonces(body, kScriptNoncePlaceholder);
  const std::vector<std::string> style_nonces = fill_nonces(body, kStyleNoncePlaceholder);

  // A page without script nonces or hashes keeps its script rules as configured, and no script-src
  // is added.
  if (!script_nonces.empty() || !script_hashes.empty()) {
    PolicyDirective& script_src = directive_named(directives, "script-src");
    script_src.sources.insert(script_src.sources.end(), script_nonces.begin(), script_nonces.end());
    script_src.sources.insert(script_src.sources.end(), script_hashes.begin(), script_hashes.end());
  }
  if (!style_nonces.empty()) {
    // A nonce in style-src makes browsers ignore its 'unsafe-inline', which
    // would also block every style attribute of the page (style-src-attr
    // falls back to style-src). Attributes keep what the configuration gave
    // them: style-src as configured, unless style-src-attr is set already.
    const bool has_attr_directive =
        std::any_of(directives.begin(), directives.end(), [](const PolicyDirective& directive) {
          return equals_ignore_case(directive.name, "style-src-attr");
        });
    PolicyDirective& style_src = directive_named(directives, "style-src");
    // Copied before the nonces go in: with "style-src 'self' 'unsafe-inline'" and the nonce 7,
    // style-src gains 'nonce-7' while style-src-attr gets just 'self' 'unsafe-inline'.
    const std::vector<std::string> configured = style_src.sources;
    style_src.sources.insert(style_src.sources.end(), style_nonces.begin(), style_nonces.end());
    if (!has_attr_directive) directives.push_back({"style-src-attr", configured});
  }
  return serialize_policy(directives);
}

}  // namespace shell
