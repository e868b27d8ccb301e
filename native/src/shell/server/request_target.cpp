/*
 * Splits a request target into its authority and path, and separately turns the percent escapes of
 * a path into valid UTF-8. The parts are views into the caller's text, which must outlive them;
 * splitting decodes nothing.
 */
#include "shell/server/request_target.hpp"

#include <algorithm>
#include <cstddef>

#include "shell/utf8.hpp"
#include "shell/ascii.hpp"

namespace shell {
namespace {
using shell::ascii::is_alpha;
using shell::ascii::is_digit;
using shell::ascii::hex_value;

// Length of the scheme and its ":" at the start of `target`, or 0.
std::size_t scheme_length(std::string_view target) {
  if (target.empty() || !is_alpha(target[0])) return 0;
  for (std::size_t i = 1; i < target.size(); ++i) {
    const char c = target[i];
    if (c == ':') return i + 1;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

}  // namespace

std::optional<RequestTarget> parse_request_target(std::string_view target) {
  const bool uri_bytes = std::all_of(target.begin(), target.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f;
  });
  if (!uri_bytes) return std::nullopt;

  RequestTarget parts;
  std::string_view rest = target.substr(0, target.find_first_of("?#"));
  if (!rest.starts_with('/')) {
    const std::size_t scheme = scheme_length(rest);
    rest.remove_prefix(scheme);
    if (scheme > 0 && rest.starts_with("//")) {
      rest.remove_prefix(2);
      const std::size_t path_start = std::min(rest.find('/'), rest.size());
      parts.authority = rest.substr(0, path_start);
      rest.remove_prefix(path_start);
    }
  }
  parts.path = rest;
  return parts;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decoded output is not scanned again: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }

  // Checked only once all bytes are decoded, since one character may span several escapes, as in
  // "%C3%A9".
  return utf8_lossy(bytes);
}

}  // namespace shell
