// How the console shows a byte: its code page 437 glyph in UTF-8.
#pragma once

inline constexpr int kMaxGlyphBytes = 3;

// Writes the UTF-8 form of `byte`'s glyph to `out` (room for kMaxGlyphBytes)
// and returns how many bytes it wrote. No glyph is a control byte.
int AppendGlyph(unsigned char byte, char* out);

// The Unicode code point of `byte`'s glyph (byte 0: the blank, U+0020).
char32_t GlyphCodePoint(unsigned char byte);
