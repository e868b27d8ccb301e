#pragma once
// The content-security policy sent with every HTML page of the embedded UI.
// "pavix:" is the scheme of the shell's own page protocol; the frame hosts are
// those of the embedded video players.
#include <string_view>

namespace app_config {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' pavix: asset: data: blob:; "
    "script-src 'self' 'unsafe-inline' 'unsafe-eval' https://www.youtube.com "
    "https://www.youtube-nocookie.com https://s.ytimg.com; "
    "frame-src 'self' https://www.youtube.com https://youtube.com https://www.youtube-nocookie.com "
    "https://www.tiktok.com https://www.facebook.com; "
    "media-src 'self' pavix: asset: blob: data: https: http:; "
    "connect-src 'self' pavix: asset: blob: data: https: http: wss: ws:; "
    "img-src 'self' pavix: asset: blob: data: https: http:; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data: https:;";

}  // namespace app_config
