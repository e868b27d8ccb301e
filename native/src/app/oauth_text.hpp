#pragma once
// The texts of the sign-in's loopback callback and of the URLs it builds:
// percent-encoding both ways, the form encoding of the token request, and
// reading a parameter from the first line of the browser's request.
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Keeps ASCII letters, digits and "-._~"; every other UTF-8 byte becomes
// "%XX" (upper-case hex).
std::string percent_encode(std::string_view text);

// "%XX" (two hex digits, either case) becomes that byte; any other "%" and
// every other character stay ("+" included). Fails when the bytes that come
// out are not UTF-8.
std::optional<std::string> percent_decode(std::string_view text);

// application/x-www-form-urlencoded byte serialisation of the URL Standard:
// ASCII letters, digits and "*-._" kept, space as "+", the rest "%XX".
std::string form_urlencode(std::string_view text);

// The request's first line: up to the first "\n", without one "\r" before
// it; none for a request without bytes.
std::optional<std::string_view> first_line(std::string_view request);

// The value of `key` in the query of the first line's request target (the
// second of its pieces split at Unicode white space), percent-decoded; the
// empty text when the decoded bytes are not UTF-8; none when absent.
std::optional<std::string> extract_param(std::string_view request, std::string_view key);

// The first line as it may be logged: the value of every "code" pair of the
// query replaced by "***".
std::string mask_code(std::string_view line);

// The first `count` characters of UTF-8 `text` (all of it when shorter).
std::string_view leading_characters(std::string_view text, std::size_t count);

}  // namespace app
