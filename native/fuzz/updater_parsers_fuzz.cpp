// Fuzzes what the self-updater reads from the network and the configuration:
// the release manifest, minisign public keys and signatures (as file texts
// and as their Base64), and the signed trusted comment. A parsed signature is
// then checked against a parsed key over the input, which must never verify
// by accident.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/plugins/updater/minisign.hpp"
#include "shell/plugins/updater/release.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace minisign = shell::minisign;
  namespace updater = shell::updater;

  (void)updater::parse_manifest(text);
  (void)updater::check_trusted_comment(text, "1.0.4", "linux-x86_64");
  (void)updater::parse_update_url(text, false);

  // A \x01 byte splits the input into a key and a signature.
  const auto split = text.find('\x01');
  const std::string_view key_text = split == std::string_view::npos ? text : text.substr(0, split);
  const std::string_view signature_text = split == std::string_view::npos ? text : text.substr(split + 1);
  auto key = minisign::parse_public_key(key_text);
  (void)minisign::parse_public_key_base64(key_text);
  auto signature = minisign::parse_signature(signature_text);
  (void)minisign::parse_signature_base64(signature_text);
  if (key && signature) {
    const auto verified = minisign::verify(key.value(), signature.value(), {data, size});
    if (verified) __builtin_trap();  // a forged signature over fuzzer bytes
  }
  return 0;
}
