// Font files: a glyph for each of the 256 bytes of a page, read from any
// font FreeType reads (TTF, OTF, OTB, PCF, BDF), in the font's own pixels
// and without smoothing.
#pragma once

#include <string>

#include "picture/bitmap_font.h"

// Reads the font file at `path` into `font` (256 glyphs): glyph B is the
// font's glyph for `codePoints[B]`, blank where the font has none. A bitmap
// font is drawn at its first size; an outline font whose points lie on a
// grid (a pixel font such as Debian's fonts-pc) at the size where one step
// of that grid is one pixel, any other at 16 pixels a line. The cell is the
// font's advance by its ascent plus descent. Returns false, and why in
// `failure` (one line), when the file cannot be read, is not a font, or
// gives cells of no pixels or larger than kMaxGlyphWidth x kMaxGlyphHeight
// (`font` is then not to be used).
bool LoadFontFile(const std::string& path, const char32_t (&codePoints)[256], BitmapFont& font,
                  std::string& failure);
