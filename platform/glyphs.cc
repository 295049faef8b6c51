// Code page 437 glyphs: what a PC text screen shows for each byte.

#include "platform/glyphs.h"

#include "engine/code_page.h"

char32_t GlyphCodePoint(unsigned char byte) { return kCodePageGlyphs[byte]; }

int AppendGlyph(unsigned char byte, char* out) {
  char32_t point = kCodePageGlyphs[byte];
  if (point < 0x80) {
    out[0] = static_cast<char>(point);
    return 1;
  }
  if (point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (point >> 6));
    out[1] = static_cast<char>(0x80 | (point & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (point >> 12));
  out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (point & 0x3F));
  return 3;
}
