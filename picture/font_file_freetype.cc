// The font file read through FreeType. The file is read into memory first
// (opened without following it into a FIFO or a device), so that FreeType
// only ever parses bytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "picture/font_file.h"

namespace {

// A font file larger than this is refused before it is read.
constexpr off_t kMaxFontFileSize = 64 << 20;
// An outline font with no pixel grid is drawn this many pixels a line.
constexpr int kPlainLinePixels = 16;

// The bytes of the regular file at `path`, or false with the reason.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& failure) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    failure = std::strerror(errno);
    return false;
  }
  struct stat status;
  bool ok = fstat(fd, &status) == 0;
  if (ok && !S_ISREG(status.st_mode)) {
    failure = "not a regular file";
    ok = false;
  } else if (ok && status.st_size > kMaxFontFileSize) {
    failure = "larger than any font";
    ok = false;
  }
  if (ok) {
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failure = n < 0 ? std::strerror(errno) : "shorter than it said";
        ok = false;
        break;
      }
      got += static_cast<size_t>(n);
    }
  } else if (failure.empty()) {
    failure = std::strerror(errno);
  }
  close(fd);
  return ok;
}

// The step of the grid that every point of the glyphs of `codePoints`, the
// advance and the ascent and descent lie on, in font units (1 for a font
// drawn freely).
long GridStep(FT_Face face, const char32_t (&codePoints)[256]) {
  long step = std::gcd(static_cast<long>(face->max_advance_width),
                       std::gcd(static_cast<long>(face->ascender), static_cast<long>(face->descender)));
  for (char32_t point : codePoints) {
    FT_UInt index = FT_Get_Char_Index(face, point);
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) continue;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
    const FT_Outline& outline = face->glyph->outline;
    for (int p = 0; p < outline.n_points; p++) {
      step = std::gcd(step, std::gcd(static_cast<long>(outline.points[p].x), static_cast<long>(outline.points[p].y)));
    }
    if (step == 1) break;
  }
  return step == 0 ? 1 : step;
}

// Sizes the face; sets the cell and the ascent (pixels above the baseline).
bool SizeFace(FT_Face face, const char32_t (&codePoints)[256], BitmapFont& font, int& ascent, bool& grid) {
  grid = false;
  if (!FT_IS_SCALABLE(face)) {
    if (face->num_fixed_sizes < 1 || FT_Select_Size(face, 0) != 0) return false;
  } else {
    const long step = GridStep(face, codePoints);
    const long pixels = face->units_per_EM / step;
    grid = step > 1 && face->units_per_EM % step == 0 && pixels >= 4 && pixels <= kMaxGlyphHeight;
    if (grid) {
      if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
      font.width = static_cast<int>(face->max_advance_width / step);
      font.height = static_cast<int>((face->ascender - face->descender) / step);
      ascent = static_cast<int>(face->ascender / step);
      return true;
    }
    const int em = static_cast<int>(
        static_cast<long>(kPlainLinePixels) * face->units_per_EM / std::max<long>(1, face->ascender - face->descender));
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1, em))) != 0) return false;
  }
  const FT_Size_Metrics& metrics = face->size->metrics;
  font.width = static_cast<int>((metrics.max_advance + 32) >> 6);
  ascent = static_cast<int>((metrics.ascender + 32) >> 6);
  font.height = ascent + static_cast<int>((-metrics.descender + 32) >> 6);
  return true;
}

// Draws the loaded glyph's bitmap into glyph `g` of `font`.
void TakeGlyph(const FT_GlyphSlot slot, int ascent, BitmapFont& font, int g) {
  const FT_Bitmap& bitmap = slot->bitmap;
  for (unsigned y = 0; y < bitmap.rows; y++) {
    const int row = ascent - slot->bitmap_top + static_cast<int>(y);
    if (row < 0 || row >= font.height) continue;
    const unsigned char* line = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
    for (unsigned x = 0; x < bitmap.width; x++) {
      const int column = slot->bitmap_left + static_cast<int>(x);
      if (column < 0 || column >= font.width) continue;
      const bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (line[x >> 3] >> (7 - (x & 7)) & 1) != 0
                                                               : line[x] >= 128;
      if (ink) font.rows[g][row] |= 1u << column;
    }
  }
}

}  // namespace

bool LoadFontFile(const std::string& path, const char32_t (&codePoints)[256], BitmapFont& font,
                  std::string& failure) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, bytes, failure)) return false;
  static FT_Library library = nullptr;
  if (library == nullptr && FT_Init_FreeType(&library) != 0) {
    library = nullptr;
    failure = "FreeType did not start";
    return false;
  }
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
    failure = "not a font file that FreeType reads";
    return false;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);  // a font without one keeps the charmap it has
  // Drawn straight into `font` (a large record): only its first 256
  // glyphs are touched.
  BitmapFont& read = font;
  std::memset(read.rows, 0, sizeof read.rows[0] * 256);
  read.glyphs = 256;
  int ascent = 0;
  bool grid = false;
  bool ok = SizeFace(face, codePoints, read, ascent, grid);
  if (!ok || read.width < 1 || read.height < 1 || read.width > kMaxGlyphWidth || read.height > kMaxGlyphHeight) {
    failure = ok ? "its cells of " + std::to_string(read.width) + " x " + std::to_string(read.height) +
                       " pixels are not 1 x 1 to " + std::to_string(kMaxGlyphWidth) + " x " +
                       std::to_string(kMaxGlyphHeight)
                 : "no size of it can be drawn";
    FT_Done_Face(face);
    return false;
  }
  // The grid's points lie on pixel edges: unhinted, each pixel whose centre
  // is inside is ink, exactly the font's pixels.
  const FT_Int32 load = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME | (grid ? FT_LOAD_NO_HINTING : 0);
  for (int g = 0; g < 256; g++) {
    FT_UInt index = FT_Get_Char_Index(face, codePoints[g]);
    if (index == 0 || FT_Load_Glyph(face, index, load) != 0) continue;
    TakeGlyph(face->glyph, ascent, read, g);
  }
  FT_Done_Face(face);
  return true;
}
