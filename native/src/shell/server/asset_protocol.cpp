/*
 * Holds the parts of the asset protocol that need no file access: making and comparing the run's
 * token, choosing a media type from a path, and working out which bytes a Range header asks for.
 * The functions share no state, and each answer depends on the arguments alone, except for the
 * random token. The range planner builds on the small text helpers at the top.
 */
#include "shell/server/asset_protocol.hpp"
#include "shell/ascii.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <limits>

namespace shell {
namespace {
using shell::ascii::equals_ignore_case;
using shell::ascii::lower;

constexpr std::size_t kTokenBytes = 32;

// Strips spaces and tabs only; a text of nothing else comes back empty.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A run of decimal digits; values past the 64-bit range saturate (they can
// only name bytes past the end of any file).
std::optional<std::uint64_t> parse_digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // Tests before multiplying, so the sum cannot wrap. With 1844674407370955161 read so far, a
    // next digit 5 gives exactly the maximum, while a 6 saturates; once saturated, the value stays
    // there.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

}  // namespace

Result<std::string> make_asset_token() {
  std::array<unsigned char, kTokenBytes> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return fail("no random bytes for the asset token");
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // High half first: the byte 0xa7 becomes "a7".
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0x0f]);
  }
  // A plain fill of a buffer that is about to go out of scope may be optimised away; this call is
  // not.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return token;
}

bool asset_token_matches(std::string_view expected, std::string_view given) {
  // The length of a token is no secret; its bytes are compared in constant time.
  if (expected.empty() || expected.size() != given.size()) return false;
  // Both texts have the same length here, so the comparison stays inside each. An empty expected
  // token matches nothing, not even an empty given one.
  return CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

std::string_view asset_content_type(std::string_view path) {
  struct Kind {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Kind, 22> kKinds = {{
      {"mp3", "audio/mpeg"},   {"m4a", "audio/mp4"},       {"aac", "audio/aac"},
      {"wav", "audio/wav"},    {"ogg", "audio/ogg"},       {"oga", "audio/ogg"},
      {"opus", "audio/ogg"},   {"flac", "audio/flac"},     {"wma", "audio/x-ms-wma"},
      {"aiff", "audio/aiff"},  {"aif", "audio/aiff"},      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},    {"mov", "video/quicktime"}, {"webm", "video/webm"},
      {"mkv", "video/x-matroska"}, {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"},
      {"png", "image/png"},    {"gif", "image/gif"},       {"webp", "image/webp"},
      {"bmp", "image/bmp"},
  }};
  // Without a slash `find_last_of` gives npos, and npos + 1 wraps to 0, which keeps the whole path
  // as the name.
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  const auto dot = name.find_last_of('.');
  // A leading dot alone makes no extension: ".mp3" gets the fallback type, while "a.b.MP3" counts
  // as mp3.
  if (dot != std::string_view::npos && dot > 0) {
    const std::string_view extension = name.substr(dot + 1);
    for (const Kind& kind : kKinds) {
      if (equals_ignore_case(extension, kind.extension)) return kind.type;
    }
  }
  return "application/octet-stream";
}

RangePlan plan_range(std::optional<std::string_view> range_header, std::uint64_t size) {
  const RangePlan whole{RangePlan::Kind::whole, 0, size};
  const RangePlan unsatisfiable{RangePlan::Kind::unsatisfiable, 0, 0};
  if (!range_header) return whole;
  const std::string_view header = trim(*range_header);
  const auto equals = header.find('=');
  if (equals == std::string_view::npos || !equals_ignore_case(trim(header.substr(0, equals)), "bytes")) {
    return whole;
  }
  const std::string_view set = header.substr(equals + 1);
  if (set.find(',') != std::string_view::npos) return whole;  // several ranges: the whole file

  const std::string_view spec = trim(set);
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view first_text = spec.substr(0, dash);
  const std::string_view last_text = spec.substr(dash + 1);

  if (first_text.empty()) {  // "-N": the last N bytes
    const auto suffix = parse_digits(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return unsatisfiable;
    // For a file of 1000 bytes, "-300" gives first 700 and length 300; "-5000" is cut to the whole
    // 1000 bytes from 0, still as a partial answer.
    const std::uint64_t length = std::min(*suffix, size);
    return {RangePlan::Kind::partial, size - length, length};
  }
  const auto first = parse_digits(first_text);
  if (!first) return whole;
  // Guards the subtraction, which would wrap for an empty file; such a file ends as unsatisfiable
  // below.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!last_text.empty()) {
    const auto asked = parse_digits(last_text);
    // Compared before clamping, so a reversed range such as "9-5" counts as malformed and is
    // ignored, not refused.
    if (!asked || *asked < *first) return whole;
    last = std::min(last, *asked);
  }
  // Past this test `first` is at most `last`, so the length is at least 1. For 1000 bytes,
  // "900-5000" has its end clamped to 999 and gives length 100.
  if (*first >= size) return unsatisfiable;
  return {RangePlan::Kind::partial, *first, last - *first + 1};
}

}  // namespace shell
