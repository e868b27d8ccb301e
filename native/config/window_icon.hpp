#pragma once
// The default window icon: 16 x 16 RGBA pixels (1,024 bytes, rows top to
// bottom), an orange tile with a white music-note glyph, made at compile time
// from the mask below and stored in the program.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace app_config {

inline constexpr std::uint32_t kWindowIconSize = 16;

namespace detail {

// '#' white glyph, '.' orange tile, ' ' transparent corner.
inline constexpr std::string_view kWindowIconMask[kWindowIconSize] = {
    " .............. ",
    "................",
    "..........###...",
    "........#####...",
    "......#######...",
    "......####.##...",
    "......##...##...",
    "......##...##...",
    "......##...##...",
    "......##...##...",
    "......##.####...",
    "..#####.#####...",
    ".######..###....",
    ".######.........",
    "..####..........",
    " .............. ",
};

constexpr std::array<unsigned char, kWindowIconSize * kWindowIconSize * 4> make_window_icon() {
  std::array<unsigned char, kWindowIconSize * kWindowIconSize * 4> pixels{};
  std::size_t at = 0;
  for (const std::string_view row : kWindowIconMask) {
    for (const char cell : row) {
      const bool glyph = cell == '#';
      const bool clear = cell == ' ';
      pixels[at++] = glyph ? 0xFF : 0xF9;  // orange #F97316
      pixels[at++] = glyph ? 0xFF : 0x73;
      pixels[at++] = glyph ? 0xFF : 0x16;
      pixels[at++] = clear ? 0x00 : 0xFF;
    }
  }
  return pixels;
}

}  // namespace detail

inline constexpr std::array<unsigned char, kWindowIconSize * kWindowIconSize * 4> kWindowIconRgba =
    detail::make_window_icon();

}  // namespace app_config
