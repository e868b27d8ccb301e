#pragma once
// Settings of the native half that the program leaves to its maker: the
// application identifier and the self-updater's endpoint and key.
#include <string_view>

namespace app_config {

// Reverse-domain identifier; names the data, web-view profile and log folders.
inline constexpr std::string_view kIdentifier = "com.pavix.player";

// Update manifest; the same address whatever the running version.
inline constexpr std::string_view kUpdateEndpoint =
    "https://pavix-releases.storage.googleapis.com/desktop-music/latest.json";

// Base64 of the minisign public-key file whose secret key signs the released
// packages (key id 4F2532E87B38AC48).
inline constexpr std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNEYyNTMyRTg3QjM4QUM0OApSV1JJckRoNzZESWxUN2NWOThVT3R3dmtGc3lGQW0yNDR6KzZxMnNmS2Z1SjJuV0UzbnM3SnNLTwo=";

}  // namespace app_config
