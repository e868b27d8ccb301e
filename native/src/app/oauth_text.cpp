/*
 * Encodes, decodes and picks apart text for a sign-in that runs through URLs. The reading side is
 * a chain: request_target finds the piece of a line that holds path and query, and extract_param,
 * which first takes the line from first_line, or mask_code walks that query pair by pair.
 * decode_at supplies the code points for finding white space and for counting characters. Nothing
 * is kept between calls, and a returned string_view points into the caller's text, which must
 * outlive it.
 */
#include "app/oauth_text.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "shell/utf8.hpp"
#include "shell/ascii.hpp"

namespace app {
namespace {
using shell::ascii::hex_value;

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void append_hex(std::string& out, unsigned char c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kDigits[c >> 4];
  out += kDigits[c & 0x0F];
}

// The code point starting at `i` of valid UTF-8 text, and its length.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The lead byte alone gives the length, so the text has to be valid UTF-8. For E2 82 AC the
  // length is 3, the lead leaves 2, and the two six-bit steps give 0x82 and then 0x20AC.
  if (lead < 0x80) return {lead, 1};
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // A sequence cut off by the end of the text counts as one replacement character of length 1, so
  // callers still advance and never step past the end.
  if (i + length > text.size()) return {0xFFFD, 1};
  char32_t cp = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
  return {cp, length};
}

// Unicode's White_Space property.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The second piece of `line` split at runs of white space: [begin, end).
std::optional<std::pair<std::size_t, std::size_t>> request_target(std::string_view line) {
  // Counts pieces as they begin, so leading or repeated white space makes no empty piece. In "GET
  // /cb?code=x HTTP/1.1" the second piece starts at 4 and the space at 14 ends it, giving [4, 14).
  int piece = 0;
  bool in_piece = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size();) {
    const auto [cp, length] = decode_at(line, i);
    if (is_white_space(cp)) {
      if (in_piece && piece == 2) return std::make_pair(start, i);
      in_piece = false;
    } else if (!in_piece) {
      in_piece = true;
      ++piece;
      start = i;
    }
    i += length;
  }
  // The second piece may run to the end of the line with no white space after it.
  if (in_piece && piece == 2) return std::make_pair(start, line.size());
  return std::nullopt;
}

}  // namespace

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char raw : text) {
    const auto c = static_cast<unsigned char>(raw);
    if (is_unreserved(c)) {
      out += raw;
    } else {
      append_hex(out, c);
    }
  }
  return out;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" becomes "A", while "%4" at the end and "%zz" are
    // copied as they stand.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>((high << 4) | low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  // The check waits for the whole output because one character may be spread over several escapes,
  // as in "%C3%A9".
  if (!shell::is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::string form_urlencode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char raw : text) {
    const auto c = static_cast<unsigned char>(raw);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += raw;
    } else if (c == ' ') {
      out += '+';
    } else {
      append_hex(out, c);
    }
  }
  return out;
}

std::optional<std::string_view> first_line(std::string_view request) {
  if (request.empty()) return std::nullopt;
  std::string_view line = request.substr(0, request.find('\n'));
  // The size comparison tells whether a "\n" was found; without one, a final "\r" stays part of
  // the line.
  if (line.size() < request.size() && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::optional<std::string> extract_param(std::string_view request, std::string_view key) {
  const auto line = first_line(request);
  if (!line) return std::nullopt;
  const auto target = request_target(*line);
  if (!target) return std::nullopt;
  const std::string_view text = line->substr(target->first, target->second - target->first);
  const auto question = text.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = text.substr(question + 1);
  for (;;) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const auto eq = piece.find('=');
    // The first matching pair wins, and the key is compared before any decoding. With key "code",
    // "state=a&code=4%2F0" gives "4/0", "code=" gives the empty text, and a bare "code" without
    // "=" is passed over.
    if (eq != std::string_view::npos && piece.substr(0, eq) == key) {
      return percent_decode(piece.substr(eq + 1)).value_or(std::string());
    }
    // Tested after the piece has been examined, so the last pair is still looked at before the
    // search ends.
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::string mask_code(std::string_view line) {
  const auto target = request_target(line);
  if (!target) return std::string(line);
  const std::string_view text = line.substr(target->first, target->second - target->first);
  const auto question = text.find('?');
  if (question == std::string_view::npos) return std::string(line);
  // Everything up to and including the "?" is copied unchanged. "GET /cb?code=abc&state=x
  // HTTP/1.1" comes out as "GET /cb?code=***&state=x HTTP/1.1".
  std::string out(line.substr(0, target->first + question + 1));
  std::string_view query = text.substr(question + 1);
  for (bool first = true;; first = false) {
    const auto amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    // Puts back the separator that splitting took away; empty pieces survive too, so "a&&b" stays
    // "a&&b".
    if (!first) out += '&';
    const auto eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == "code") {
      out.append(piece.substr(0, eq + 1)).append("***");
    } else {
      out.append(piece);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  out.append(line.substr(target->second));
  return out;
}

std::string_view leading_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  // Counts code points and moves by their byte lengths, so the cut never splits a character of
  // valid text: one character of "é1" is two bytes.
  for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) end += decode_at(text, end).second;
  return text.substr(0, std::min(end, text.size()));
}

}  // namespace app
