#pragma once
// Build-time rewriting of one HTML page of the web export: every style
// element gets the style-nonce placeholder as its nonce, and every non-empty
// inline script is hashed so the page's policy can admit exactly those.
#include <string>
#include <string_view>
#include <vector>

namespace asset_tool {

struct RewrittenPage {
  std::string html;                        // the page with nonce placeholders
  std::vector<std::string> inline_hashes;  // "'sha256-...'", document order
};

// "'sha256-" + Base64 of the SHA-256 of `bytes` + "'".
std::string script_hash(std::string_view bytes);

// The text a browser hashes for an inline script: line breaks normalised to
// "\n" and NUL replaced by U+FFFD, as the HTML parser does before scripts run.
std::string normalized_script_text(std::string_view raw);

RewrittenPage rewrite_page(std::string_view html, std::string_view style_nonce_placeholder);

}  // namespace asset_tool
