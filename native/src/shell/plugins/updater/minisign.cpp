/*
 * Decodes minisign key and signature files and checks a signature over a byte buffer with
 * libsodium. The Base64 entry points unwrap the outer encoding and hand the text to the plain
 * parsers, which test the line count, prefixes, decoded sizes and algorithm letters before copying
 * fixed slices into the structs. Parsing proves nothing about authenticity: that comes from
 * verify, which needs both structs and the package bytes. Failures are returned as messages, and
 * those of the parsers begin with the input that was bad.
 */
#include "shell/plugins/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace shell::minisign {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Far beyond any real key or signature file; keeps the decoders bounded.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// sodium_init answers 0 on the first start, 1 when already started and -1 on failure, hence the
// test for >= 0. The static runs it once, even with several threads, and a failure is remembered
// for the life of the process.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
  // Four characters carry three bytes, and the extra 3 leave room for a partial group: the 56
  // characters of a key line get 45 bytes of room for 42 decoded ones.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success, so the end must be compared with the text's end to refuse trailing rubbish. No ignore
  // set is passed, so inner spaces and line breaks are refused too.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines of a file, each without its "\n" or "\r\n"; a last empty line
// (the file's final line feed) is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Result<std::string> decode_file(std::string_view base64_of_file, const char* what) {
  // The decoder accepts no white space, so the line feed that often ends a Base64 text has to go
  // first.
  while (!base64_of_file.empty() && (base64_of_file.back() == '\n' || base64_of_file.back() == '\r' ||
                                     base64_of_file.back() == ' ')) {
    base64_of_file.remove_suffix(1);
  }
  // Base64 is a third longer than its content, so this bound is looser than the one on the decoded
  // text, which the parsers apply themselves.
  if (base64_of_file.size() > kMaxFileBytes * 2) return fail(std::string(what) + " is too long");
  auto bytes = decode_base64(base64_of_file);
  if (!bytes) return fail(std::string(what) + " is not valid Base64");
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number, in upper-case
  // hex without leading zeros.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // The lowest byte is stored first, so the walk runs backwards: an id of 01 followed by seven
  // zero bytes gives fifteen zeros and a 1, trimmed to "1". An all-zero id has no digit to start
  // from and becomes "0".
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text += kHex[*byte >> 4];
    text += kHex[*byte & 0x0f];
  }
  const auto first_digit = text.find_first_not_of('0');
  return first_digit == std::string::npos ? "0" : text.substr(first_digit);
}

Result<PublicKey> parse_public_key(std::string_view file_text) {
  if (file_text.size() > kMaxFileBytes) return fail("public key: the key file is too long");
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return fail("public key: not a minisign public-key file");
  }
  const auto bytes = decode_base64(lines[1]);
  // 42 bytes are 2 algorithm letters, 8 of key id and 32 of key; the size test makes the fixed
  // offsets below valid.
  if (!bytes || bytes->size() != 42) return fail("public key: the key line is not a minisign key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return fail("public key: unsupported signature algorithm");
  PublicKey key;
  std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

Result<PublicKey> parse_public_key_base64(std::string_view base64_of_file) {
  auto text = decode_file(base64_of_file, "public key");
  if (!text) return fail(text.error());
  return parse_public_key(text.value());
}

Result<Signature> parse_signature(std::string_view file_text) {
  if (file_text.size() > kMaxFileBytes) return fail("signature: the signature file is too long");
  const auto lines = lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return fail("signature: not a minisign signature file");
  }
  const auto signature_bytes = decode_base64(lines[1]);
  // 74 bytes are 2 algorithm letters, 8 of key id and 64 of signature.
  if (!signature_bytes || signature_bytes->size() != 74) return fail("signature: the signature line is malformed");
  Signature signature;
  const unsigned char a = (*signature_bytes)[0];
  const unsigned char b = (*signature_bytes)[1];
  if (a == 'E' && b == 'D') {
    signature.prehashed = true;
  } else if (a == 'E' && b == 'd') {
    signature.prehashed = false;
  } else {
    return fail("signature: unsupported signature algorithm");
  }
  std::copy_n(signature_bytes->begin() + 2, signature.key_id.size(), signature.key_id.begin());
  std::copy_n(signature_bytes->begin() + 10, signature.signature.size(), signature.signature.begin());
  // Kept byte for byte, since verify feeds it into the global signature's message; trimming it
  // would break the check.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != signature.global_signature.size()) {
    return fail("signature: the global signature line is malformed");
  }
  std::copy(global->begin(), global->end(), signature.global_signature.begin());
  return signature;
}

Result<Signature> parse_signature_base64(std::string_view base64_of_file) {
  auto text = decode_file(base64_of_file, "signature");
  if (!text) return fail(text.error());
  return parse_signature(text.value());
}

Status verify(const PublicKey& key, const Signature& signature, std::span<const unsigned char> data) {
  if (!sodium_ready()) return fail("signature check: libsodium cannot start");
  // Comparing the ids first lets a package signed with another key be reported by name instead of
  // as a plain mismatch.
  if (signature.key_id != key.key_id) {
    return fail("the package was signed with key " + key_id_text(signature.key_id) + ", not with the trusted key " +
                key_id_text(key.key_id));
  }
  int checked = -1;
  if (signature.prehashed) {
    // The hash is unkeyed and takes the longest output, 64 bytes, which is the BLAKE2b-512 form
    // that minisign signs.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
  }
  if (checked != 0) return fail("the package's signature does not verify");

  // The global signature's message is the 64 signature bytes followed by the comment, so a 30-byte
  // comment makes 94 bytes. This ties the comment to this one signature: it can't be altered or
  // moved to another package.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(), key.key.data()) !=
      0) {
    return fail("the signature's trusted comment does not verify");
  }
  return Unit{};
}

}  // namespace shell::minisign
