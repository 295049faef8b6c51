// The look a file brings of its own: the screen formats of a pack (XBin,
// Artworx, iCE Draw) carry a palette of 16 colours and a font, and say
// whether the blink bit gives a bright background. Set by the file's decoder
// (pack_formats.h), read by everything that shows the page's colours or
// draws its glyphs; every file starts with none (ResetFileLook).
#pragma once

#include <cstdint>
#include <vector>

struct FileLook {
  bool ownPalette;        // palette[] replaces the VGA colours
  uint32_t palette[16];   // 0xRRGGBB by the attribute byte's colour number (0 black, 1 blue, ...)
  bool ice;               // the format says the blink bit gives a bright background
  bool secondFont;        // 512 glyphs: attribute bit 3 picks the second 256, not intensity
  int fontHeight;         // pixel rows of each glyph, 0 for no font of the file's own
  int fontGlyphs;         // 256 or 512 (0 for none)
  std::vector<uint8_t> font;  // fontGlyphs x fontHeight bytes, one per pixel row, the leftmost pixel the top bit
};

extern FileLook CurrentLook;

// Before each file: no palette, no font, no iCE of the file's own.
void ResetFileLook();

// The 6-bit VGA level `value` (0 to 63; the top bits are dropped) as 8 bits:
// v << 2 | v >> 4, so that 63 gives 255.
uint8_t EightBitLevel(uint8_t value);

// Sets the file's palette from 16 entries of three 6-bit levels (R, G, B)
// at `levels`.
void SetFilePalette(const unsigned char* levels);
