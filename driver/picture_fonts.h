// The fonts pictures are drawn in: the PC's fonts of Debian's fonts-pc,
// chosen by a file's SAUCE record, or one font file for every page.
#pragma once

#include <string>
#include <string_view>

#include "picture/bitmap_font.h"

// The PC fonts a record can ask for.
enum class PcFont { kVga8, kVga9, kEga8, kCga };

// The default font's file, which --png needs (or --font FILE).
inline constexpr std::string_view kDefaultFontFile = "Px_IBM_VGA8.ttf";

// The font a record's font name (TInfoS) and letter spacing (TFlags bits 1
// and 2: 1 eight pixels, 2 nine) ask for, and whether a package has it:
// "IBM VGA" is VGA8, or VGA9 with nine pixels; "IBM EGA" EGA8; "IBM VGA50"
// and "IBM EGA43" CGA (8 x 8); each also with " 437" after it. The name
// ends at its first NUL, less trailing blanks; an empty one is "IBM VGA".
// Any other name is not found (and drawn in VGA8).
struct FontChoice {
  PcFont font;
  bool found;
};
FontChoice FontForRecord(std::string_view name, int letterSpacing);

// The folder that holds the PC fonts: $ANSIPAGE_FONT_DIR when set, else
// Debian's /usr/share/fonts/pc.
std::string PcFontFolder();

// The PC font `font`, read from its file in PcFontFolder() the first time
// it is asked for (VGA9's ninth column made as the VGA makes it); nullptr,
// and why in `failure`, when it cannot be read.
const BitmapFont* PcFontBitmap(PcFont font, std::string& failure);

// The font file at `path`, read once for the run; nullptr and why when it
// cannot be read.
const BitmapFont* FontFileBitmap(const std::string& path, std::string& failure);

// The font the file under way carries (its look, engine/file_look.h: an
// XBin's, an Artworx or iCE Draw file's), as 8-pixel cells of its height,
// 256 or 512 glyphs; nullptr when it carries none.
const BitmapFont* FileLookBitmap();

// The -v line for a record's font that is drawn in the default one:
// `font "NAME" not found; drawn in IBM VGA` (controls in NAME shown as ?).
std::string FontNotFoundLine(std::string_view name);
