// A bitmap font: what a picture draws every cell from. A font file read
// through FreeType fills one, and so can a format that carries its own
// glyphs (8 pixels wide, 8 to 32 rows, 256 or 512 of them).
#pragma once

#include <cstdint>

inline constexpr int kMaxGlyphWidth = 32;
inline constexpr int kMaxGlyphHeight = 64;
inline constexpr int kMaxGlyphs = 512;

struct BitmapFont {
  int width = 0;   // a cell's pixels across, 1 to kMaxGlyphWidth
  int height = 0;  // and down, 1 to kMaxGlyphHeight
  int glyphs = 0;  // 256, or 512 (the second half chosen by the cell's attribute bit 3)
  // Row y of glyph g: bit x is the pixel x pixels from the left, set for ink.
  uint32_t rows[kMaxGlyphs][kMaxGlyphHeight];
};
