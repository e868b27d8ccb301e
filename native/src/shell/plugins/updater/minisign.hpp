#pragma once
// minisign public keys and signatures (Ed25519), read from their file texts
// and checked with libsodium. Pure: no files, no network.
//
// Public-key file: "untrusted comment: ..." then the Base64 of "Ed", the
// 8-byte key id and the 32-byte key. Signature file: "untrusted comment: ...",
// the Base64 of the algorithm ("ED": the message's BLAKE2b-512 hash is signed,
// minisign's default; "Ed": the message itself, the legacy form), the key id
// and the 64-byte signature, then "trusted comment: ..." and the Base64 of the
// global signature over the signature and the trusted comment.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell::minisign {

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"
  KeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<unsigned char, 64> global_signature{};
};

// The text of a public-key file, or the Base64 of that text.
Result<PublicKey> parse_public_key(std::string_view file_text);
Result<PublicKey> parse_public_key_base64(std::string_view base64_of_file);

// The text of a signature file, or the Base64 of that text.
Result<Signature> parse_signature(std::string_view file_text);
Result<Signature> parse_signature_base64(std::string_view base64_of_file);

// Checks the key id, the signature over the whole of `data`, then the global
// signature over the signature and its trusted comment.
Status verify(const PublicKey& key, const Signature& signature, std::span<const unsigned char> data);

// A key id as minisign prints it: upper-case hex, without leading zeros.
std::string key_id_text(const KeyId& id);

}  // namespace shell::minisign
