// The page in colour as a picture: the cells, rows and width of the HTML
// page, each cell its glyph of a bitmap font, ink in the cell's foreground
// and the rest in its background, written as a PNG image row by row.
#pragma once

#include "engine/host_io.h"
#include "picture/bitmap_font.h"

inline constexpr int kMaxPictureScale = 8;
inline constexpr int kMinThumbnailWidth = 16;
inline constexpr int kMaxThumbnailWidth = 4096;

// How the cells' pixels become the image's.
struct PictureSettings {
  bool aspect = false;  // rows stretched by 1.35, as on a 4:3 screen of 400 lines
  int scale = 1;        // each pixel drawn as scale x scale, 1 to kMaxPictureScale
  int thumbnail = 0;    // the image this many pixels wide, each pixel the average of its area; 0: none
};

// Trims every row and writes the page to `output` as a PNG image in
// `font`'s cells: the rows and cells of WriteHtmlPage (a page with none
// gives one row of blank cells), every cell of the page's width, cells past
// a row's shown ones blank in black. Concealed cells have no ink (their
// foreground is their background); blinking cells show their ink. Indexed
// colour, bit depth 4 when at most 16 colours are used and 8 up to 256,
// else RGB; a thumbnail is RGB. Memory grows with the image's width, never
// with its height. False when the image could not be written (no memory
// for the encoder); what was written is then to be thrown away.
bool WritePicture(ByteSink output, const BitmapFont& font, const PictureSettings& settings, bool ice);

// The image's size for a page of `columns` x `rows` cells of `font`'s size
// (a page of no rows counts as one) under `settings`.
struct PictureSize {
  int width;
  int height;
};
PictureSize PictureSizeOf(int columns, int rows, const BitmapFont& font, const PictureSettings& settings);
