// PNG images written row by row: the header, the palette, the rows as they
// come (each compressed as it is handed over, none kept), the end.
#pragma once

#include <cstdint>

#include "engine/host_io.h"

// What the image is. Rows are packed as PNG packs them: with a palette, two
// pixels a byte at bit depth 4 (the left one in the high bits) and one at
// 8; without, three bytes a pixel (red, green, blue).
struct PngImage {
  int width = 0;          // pixels, 1 or more
  int height = 0;         // rows, 1 or more
  bool palette = true;    // indexed colour; else RGB
  int bitDepth = 8;       // 4 or 8 with a palette, 8 without
  int colours = 0;        // entries of `rgb` in use, with a palette
  uint32_t rgb[256] = {}; // the palette, 0xRRGGBB
};

// How hard deflate works: zlib's level, 1 to 9. Level 1 is the fastest
// on art (faster than its run-length strategy, and half the size) and
// writes about twice the bytes of the default level in less than half
// the time.
struct PngCompression {
  int level = 1;
};

struct PngStream;

// Writes the signature, header and palette of `image` to `output` and
// returns the stream that takes its rows; nullptr when the library could
// not start (no memory). The sink is called as compressed bytes come.
PngStream* StartPng(const PngImage& image, ByteSink output, PngCompression compression = {});

// Compresses one row (packed as PngImage says); rows come top to bottom.
void WritePngRow(PngStream* stream, const unsigned char* row);

// After the image's last row: writes the end and releases the stream.
void FinishPng(PngStream* stream);

// Whether this build writes pictures, and else what it lacks (one line).
bool PicturesBuilt();
const char* MissingPictureLibraries();
