#pragma once
// The content-security policy of one served HTML page: the configured policy
// with fresh nonces for the page's nonce placeholders and the hashes of the
// scripts it may run.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct PolicyDirective {
  std::string name;                  // "script-src"
  std::vector<std::string> sources;  // "'self'", "https://www.youtube.com", ...
};

// Directives split at ";", each into its name and its sources (split at white
// space); empty directives are dropped.
std::vector<PolicyDirective> parse_policy(std::string_view policy);
// "name source source; name source;" in the directives' order.
std::string serialize_policy(const std::vector<PolicyDirective>& directives);

// The decimal text of 64 bits from the system's CSPRNG; nothing when it fails.
std::optional<std::string> fresh_nonce();

// Replaces every `placeholder` in `body` with its own fresh nonce and returns
// the matching "'nonce-N'" sources in order. A placeholder for which no nonce
// could be made is removed and admits nothing.
std::vector<std::string> fill_nonces(std::string& body, std::string_view placeholder);

// The policy for one page whose placeholders are still in `body`: script-src
// gains the script nonces, then `script_hashes`; style-src gains the style
// nonces, and then style attributes keep the configured style-src through a
// style-src-attr of their own. A directive that is missing starts from
// default-src's sources.
std::string page_policy(std::string_view policy, std::string& body,
                        std::span<const std::string_view> script_hashes);

}  // namespace shell
