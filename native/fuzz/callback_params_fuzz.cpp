// Fuzzes how the sign-in's loopback callback reads the browser's request:
// `extract_param` and `percent_decode` on arbitrary bytes, with what must
// always hold: values are UTF-8, encoding then decoding gives the text back,
// and the logged line keeps no code.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/oauth_text.hpp"
#include "shell/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string request = shell::utf8_lossy(bytes);

  for (std::string_view key : {"code", "error", "scope", ""}) {
    const auto value = app::extract_param(request, key);
    if (value && !shell::is_valid_utf8(*value)) std::abort();
    // Raw bytes too: the reader must not rely on its input being UTF-8.
    const auto raw = app::extract_param(bytes, key);
    if (raw && !shell::is_valid_utf8(*raw)) std::abort();
  }

  const auto decoded = app::percent_decode(bytes);
  if (decoded && !shell::is_valid_utf8(*decoded)) std::abort();
  if (decoded && decoded->size() > bytes.size()) std::abort();
  if (app::percent_decode(app::percent_encode(request)) != request) std::abort();

  if (const auto line = app::first_line(request)) {
    const std::string masked = app::mask_code(*line);
    const auto code = app::extract_param(masked, "code");
    if (code && *code != "***") std::abort();
  }
  return 0;
}
