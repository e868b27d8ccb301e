#pragma once
// Reading an HTTP request target: its parts when it is a URI, and lenient
// percent-decoding of a path.
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct RequestTarget {
  std::string_view authority;  // "localhost:3001" in absolute form, else empty
  std::string_view path;       // without query and fragment
};

// Origin form ("/a/b?q"), absolute form ("http://host:port/a/b?q") or a
// relative reference. Nothing when the target holds bytes a URI cannot hold
// (controls, spaces, non-ASCII).
std::optional<RequestTarget> parse_request_target(std::string_view target);

// Decodes "%XX" escapes (a "%" without two hex digits stays as it is); byte
// sequences that are not UTF-8 become U+FFFD replacement characters.
std::string percent_decode_lossy(std::string_view text);

}  // namespace shell
