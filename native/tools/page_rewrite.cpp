#include "page_rewrite.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <optional>

namespace asset_tool {
namespace {

constexpr std::size_t npos = std::string_view::npos;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
// What may follow a tag name for the tokenizer to see the tag end there.
bool ends_tag_name(char c) { return is_space(c) || c == '/' || c == '>'; }

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "<name" or "</name" (by `prefix`) at `pos`, followed by a tag-name end.
bool tag_at(std::string_view s, std::size_t pos, std::string_view prefix, std::string_view name) {
  const std::size_t after = pos + prefix.size() + name.size();
  if (after >= s.size()) return false;
  return s.substr(pos, prefix.size()) == prefix &&
         equals_ignore_case(s.substr(pos + prefix.size(), name.size()), name) &&
         ends_tag_name(s[after]);
}

bool preceded_by_two_dashes(std::string_view s, std::size_t pos, std::size_t floor) {
  return pos >= floor + 2 && s[pos - 1] == '-' && s[pos - 2] == '-';
}

// Where the text of a script element ends: the "<" of its "</script" end
// tag, following the tokenizer's escaped and double-escaped script states so
// that "<!--<script>...</script>-->" inside a script does not end it early.
std::size_t script_text_end(std::string_view s, std::size_t pos) {
  enum class State { data, escaped, double_escaped } state = State::data;
  std::size_t escape_start = pos;
  std::size_t i = pos;
  while (i < s.size()) {
    switch (state) {
      case State::data:
        if (s.substr(i, 4) == "<!--") {
          state = State::escaped;
          i += 4;
          escape_start = i - 2;  // the dashes of "<!--" count for "<!-->"
          continue;
        }
        if (tag_at(s, i, "</", "script")) return i;
        break;
      case State::escaped:
        if (s[i] == '>' && preceded_by_two_dashes(s, i, escape_start)) {
          state = State::data;
          break;
        }
        if (tag_at(s, i, "</", "script")) return i;
        if (tag_at(s, i, "<", "script")) {
          state = State::double_escaped;
          i += 7;
          continue;
        }
        break;
      case State::double_escaped:
        if (s[i] == '>' && preceded_by_two_dashes(s, i, escape_start)) {
          state = State::data;
          break;
        }
        if (tag_at(s, i, "</", "script")) {
          state = State::escaped;
          i += 8;
          continue;
        }
        break;
    }
    ++i;
  }
  return s.size();
}

// Where the text of a raw-text or RCDATA element ends: its first end tag.
std::size_t raw_text_end(std::string_view s, std::size_t pos, std::string_view name) {
  for (std::size_t i = s.find("</", pos); i != npos; i = s.find("</", i + 1)) {
    if (tag_at(s, i, "</", name)) return i;
  }
  return s.size();
}

struct Attribute {
  std::string_view name;        // as written
  std::size_t name_end = 0;     // offset just past the name
  std::optional<std::size_t> value_begin;  // offsets of the value without quotes
  std::size_t value_end = 0;
};

struct Tag {
  std::string_view name;     // as written
  std::size_t name_end = 0;  // offset just past the name
  std::vector<Attribute> attributes;
  std::size_t end = 0;       // offset just past the closing ">"
};

// Parses the tag whose "<" (or "</") ends just before `pos`. Nothing when the
// document ends inside the tag (the browser drops such a tag).
std::optional<Tag> parse_tag(std::string_view s, std::size_t pos) {
  Tag tag;
  std::size_t i = pos;
  while (i < s.size() && !ends_tag_name(s[i])) ++i;
  tag.name = s.substr(pos, i - pos);
  tag.name_end = i;
  while (i < s.size()) {
    while (i < s.size() && (is_space(s[i]) || s[i] == '/')) ++i;
    if (i >= s.size()) break;
    if (s[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    Attribute attribute;
    const std::size_t name_begin = i++;  // a leading "=" belongs to the name
    while (i < s.size() && !is_space(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') ++i;
    attribute.name = s.substr(name_begin, i - name_begin);
    attribute.name_end = i;
    std::size_t j = i;
    while (j < s.size() && is_space(s[j])) ++j;
    if (j < s.size() && s[j] == '=') {
      ++j;
      while (j < s.size() && is_space(s[j])) ++j;
      if (j >= s.size()) break;
      if (s[j] == '"' || s[j] == '\'') {
        const std::size_t close = s.find(s[j], j + 1);
        if (close == npos) break;
        attribute.value_begin = j + 1;
        attribute.value_end = close;
        i = close + 1;
      } else if (s[j] == '>') {
        attribute.value_begin = j;  // "name=>" has an empty value
        attribute.value_end = j;
        i = j;
      } else {
        std::size_t k = j;
        while (k < s.size() && !is_space(s[k]) && s[k] != '>') ++k;
        attribute.value_begin = j;
        attribute.value_end = k;
        i = k;
      }
    }
    tag.attributes.push_back(attribute);
  }
  return std::nullopt;
}

// The first attribute of that name: the one the browser keeps.
const Attribute* find_attribute(const Tag& tag, std::string_view name) {
  for (const Attribute& attribute : tag.attributes) {
    if (equals_ignore_case(attribute.name, name)) return &attribute;
  }
  return nullptr;
}

// Elements whose content the tokenizer does not parse as markup.
bool is_raw_text_element(std::string_view name) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes", "noscript"};
  for (std::string_view raw : kNames) {
    if (equals_ignore_case(name, raw)) return true;
  }
  return false;
}

// End of a comment that starts at `pos` ("<!--"), past its closing ">".
std::size_t comment_end(std::string_view s, std::size_t pos) {
  const std::size_t body = pos + 4;
  if (s.substr(body, 1) == ">") return body + 1;   // "<!-->"
  if (s.substr(body, 2) == "->") return body + 2;  // "<!--->"
  for (std::size_t i = s.find("--", body); i != npos; i = s.find("--", i + 1)) {
    if (s.substr(i, 3) == "-->") return i + 3;
    if (s.substr(i, 4) == "--!>") return i + 4;
  }
  return s.size();
}

std::string base64(const unsigned char* data, std::size_t size) {
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data,
                                      static_cast<int>(size));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace

std::string script_hash(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return "'sha256-" + base64(digest.data(), length) + "'";
}

std::string normalized_script_text(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') {
      text += '\n';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else if (c == '\0') {
      text += "\xEF\xBF\xBD";
    } else {
      text += c;
    }
  }
  return text;
}

RewrittenPage rewrite_page(std::string_view html, std::string_view style_nonce_placeholder) {
  RewrittenPage page;
  page.html.reserve(html.size() + 64);
  std::size_t copied = 0;  // html[0, copied) is already in page.html
  auto copy_until = [&](std::size_t pos) {
    page.html.append(html.substr(copied, pos - copied));
    copied = pos;
  };

  std::size_t i = 0;
  while (i < html.size()) {
    i = html.find('<', i);
    if (i == npos) break;
    if (html.substr(i, 4) == "<!--") {
      i = comment_end(html, i);
      continue;
    }
    const bool end_tag = html.substr(i, 2) == "</";
    const std::size_t name_pos = i + (end_tag ? 2 : 1);
    if (i + 1 < html.size() && (html[i + 1] == '!' || html[i + 1] == '?')) {
      const std::size_t close = html.find('>', i);  // doctype, bogus comment
      i = close == npos ? html.size() : close + 1;
      continue;
    }
    if (end_tag && name_pos < html.size() && !is_alpha(html[name_pos])) {
      const std::size_t close = html.find('>', name_pos);  // "</>", "</ x>": no tag
      i = close == npos ? html.size() : close + 1;
      continue;
    }
    if (name_pos >= html.size() || !is_alpha(html[name_pos])) {
      i = name_pos;  // a "<" that is text
      continue;
    }
    const std::optional<Tag> tag = parse_tag(html, name_pos);
    if (!tag) break;
    i = tag->end;
    if (end_tag) continue;

    if (equals_ignore_case(tag->name, "plaintext")) break;
    if (equals_ignore_case(tag->name, "script")) {
      const std::size_t text_end = script_text_end(html, i);
      const std::string_view text = html.substr(i, text_end - i);
      if (find_attribute(*tag, "src") == nullptr && !text.empty()) {
        page.inline_hashes.push_back(script_hash(normalized_script_text(text)));
      }
      i = text_end;
      continue;
    }
    if (equals_ignore_case(tag->name, "style")) {
      std::string quoted(1, '"');
      quoted.append(style_nonce_placeholder).push_back('"');
      if (const Attribute* nonce = find_attribute(*tag, "nonce")) {
        if (nonce->value_begin) {
          copy_until(*nonce->value_begin);
          page.html.append(style_nonce_placeholder);
          copied = nonce->value_end;
        } else {
          copy_until(nonce->name_end);
          page.html.append("=" + quoted);
        }
      } else {
        copy_until(tag->name_end);
        page.html.append(" nonce=" + quoted);
      }
    }
    if (is_raw_text_element(tag->name)) i = raw_text_end(html, i, tag->name);
  }
  copy_until(html.size());
  return page;
}

}  // namespace asset_tool
