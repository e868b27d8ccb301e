#pragma once
// UTF-8 checks for texts that come from the file system or from URLs.
#include <string>
#include <string_view>

namespace shell {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Replaces each maximal invalid byte sequence with U+FFFD.
std::string utf8_lossy(std::string_view text);

}  // namespace shell
