// The picture is drawn one row of cells at a time: each cell's glyph and
// colours are found, then each of the cell's pixel rows is drawn across the
// page and handed on (stretched, scaled or filtered) before the next, so
// that nothing taller than a row of pixels is ever held. The colours are
// found in a first walk over the cells, since the palette comes before the
// first row; both walks find them by one function.

#include "driver/picture_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "driver/colour_writers.h"
#include "engine/attribute_page.h"
#include "engine/colours.h"
#include "engine/page.h"
#include "picture/png_stream.h"

namespace {

// The aspect stretch of a 4:3 screen of 400 lines, as a fraction.
constexpr int kStretchNumerator = 135;
constexpr int kStretchDenominator = 100;

// --- The page's colours ---
// Each colour the picture uses gets a slot, in the order the cells first
// use it: with a palette, the slot is the colour's index.
struct ColourSlots {
  std::vector<uint32_t> rgb;                     // slot -> 0xRRGGBB
  std::unordered_map<uint32_t, uint32_t> slots;  // 0xRRGGBB -> slot
  uint32_t recentRgb[256];                       // a cache in front of `slots`, by the colour's low bits
  uint32_t recentSlot[256];
};

void ResetSlots(ColourSlots& colours) {
  colours.rgb.clear();
  colours.slots.clear();
  std::fill(std::begin(colours.recentRgb), std::end(colours.recentRgb), 0xFFFFFFFFu);  // no colour
}

uint32_t SlotOf(ColourSlots& colours, uint32_t rgb) {
  const uint32_t key = (rgb ^ rgb >> 8 ^ rgb >> 16) & 255;
  if (colours.recentRgb[key] == rgb) return colours.recentSlot[key];
  auto [at, added] = colours.slots.try_emplace(rgb, static_cast<uint32_t>(colours.rgb.size()));
  if (added) colours.rgb.push_back(rgb);
  colours.recentRgb[key] = rgb;
  colours.recentSlot[key] = at->second;
  return at->second;
}

// --- Cells ---
// A cell as it is drawn: its glyph's rows and the slots of its colours.
struct DrawnCell {
  const uint32_t* rows;  // the glyph's pixel rows (kNoInk for a cell past the shown ones)
  uint32_t foreground;   // slot; 0 when no pixel shows it
  uint32_t background;   // slot; 0 when no pixel shows it
};

const uint32_t kNoInk[kMaxGlyphHeight] = {};

// The drawing's state for one page.
struct Drawing {
  const BitmapFont* font;
  bool ice;
  int columns;                 // the page's width in cells
  ColourSlots colours;
  std::vector<uint8_t> ink;    // per glyph: 1 some ink, 2 all ink (no background shows)
  uint32_t byteRgb[256][2];    // an attribute byte's foreground and background alone
};

// Which of glyph g's pixels show: bit 0 some ink, bit 1 nothing but ink.
uint8_t InkOf(const BitmapFont& font, int g) {
  const uint32_t full = font.width >= 32 ? 0xFFFFFFFFu : (1u << font.width) - 1;
  bool some = false, all = true;
  for (int y = 0; y < font.height; y++) {
    const uint32_t row = font.rows[g][y] & full;
    some |= row != 0;
    all &= row == full;
  }
  return static_cast<uint8_t>((some ? 1 : 0) | (all ? 2 : 0));
}

void StartDrawing(Drawing& drawing, const BitmapFont& font, bool ice) {
  drawing.font = &font;
  drawing.ice = ice;
  drawing.columns = std::min(PageColumns, kAttributeColumns);
  ResetSlots(drawing.colours);
  drawing.ink.resize(static_cast<size_t>(font.glyphs));
  for (int g = 0; g < font.glyphs; g++) drawing.ink[static_cast<size_t>(g)] = InkOf(font, g);
  for (int attribute = 0; attribute < 256; attribute++) {
    ShownColours shown =
        ShowColours({static_cast<uint8_t>(attribute), 0, kByteColour, kByteColour}, ice);
    drawing.byteRgb[attribute][0] = ColourRgb(shown.foreground);
    drawing.byteRgb[attribute][1] = ColourRgb(shown.background);
  }
}

// The cells of page row `row`, of which `shown` are shown, into `cells`;
// gives every colour a pixel of the row shows its slot.
void FindCells(Drawing& drawing, int row, int shown, std::vector<DrawnCell>& cells) {
  const BitmapFont& font = *drawing.font;
  // The cells past those shown are black, as the HTML page's background.
  const uint32_t black = shown < drawing.columns ? SlotOf(drawing.colours, 0) : 0;
  for (int c = 1; c <= drawing.columns; c++) {
    DrawnCell& cell = cells[static_cast<size_t>(c - 1)];
    if (c > shown) {
      cell = {kNoInk, 0, black};
      continue;
    }
    const CellColours colours = CellAt(row, c);
    uint32_t foreground, background;
    if (ByteOnly(colours)) {
      foreground = drawing.byteRgb[colours.attribute][0];
      background = drawing.byteRgb[colours.attribute][1];
    } else {
      ShownColours drawn = ShowColours(colours, drawing.ice);
      foreground = ColourRgb(drawn.foreground);
      background = ColourRgb(drawn.background);
    }
    // A font of 512 glyphs takes its second half where the attribute's
    // intensity bit is set.
    int glyph = ColourPageByte(row, c);
    if (font.glyphs > 256 && (colours.attribute & kIntensityBit) != 0) glyph += 256;
    const uint8_t ink = drawing.ink[static_cast<size_t>(glyph)];
    cell.rows = font.rows[glyph];
    cell.foreground = (ink & 1) != 0 ? SlotOf(drawing.colours, foreground) : 0;
    cell.background = (ink & 2) == 0 ? SlotOf(drawing.colours, background) : 0;
  }
}

// --- Pixel rows ---

// Row y of the cells as colour slots, one a pixel.
void DrawSlots(const Drawing& drawing, const std::vector<DrawnCell>& cells, int y, uint32_t* out) {
  const int width = drawing.font->width;
  for (const DrawnCell& cell : cells) {
    const uint32_t bits = cell.rows[y];
    for (int x = 0; x < width; x++) *out++ = (bits >> x & 1) != 0 ? cell.foreground : cell.background;
  }
}

// For 8-pixel cells at bit depth 4, a glyph row's eight bits as the mask of
// the four bytes they become (the left pixel in a byte's high half).
struct Nibbles {
  uint32_t mask[256];
};

Nibbles MakeNibbles() {
  Nibbles table{};
  for (int bits = 0; bits < 256; bits++) {
    for (int x = 0; x < 8; x++) {
      if (bits >> x & 1) table.mask[bits] |= 0xFu << (8 * (x / 2) + (x % 2 == 0 ? 4 : 0));
    }
  }
  return table;
}

// Row y of 8-pixel cells packed at bit depth 4, straight from the glyphs.
void DrawNibbles(const std::vector<DrawnCell>& cells, int y, unsigned char* out) {
  static const Nibbles kTable = MakeNibbles();
  for (const DrawnCell& cell : cells) {
    const uint32_t mask = kTable.mask[cell.rows[y] & 0xFF];
    const uint32_t word = (cell.foreground * 0x11111111u & mask) | (cell.background * 0x11111111u & ~mask);
    std::memcpy(out, &word, 4);  // little-endian: byte 0 is the cell's first two pixels
    out += 4;
  }
}

// Slots, each `scale` times, packed as the image says.
void PackSlots(const uint32_t* slots, int count, int scale, const PngImage& image, const std::vector<uint32_t>& rgb,
               unsigned char* out) {
  if (!image.palette) {
    for (int i = 0; i < count; i++) {
      const uint32_t colour = rgb[slots[i]];
      for (int k = 0; k < scale; k++) {
        *out++ = static_cast<unsigned char>(colour >> 16);
        *out++ = static_cast<unsigned char>(colour >> 8);
        *out++ = static_cast<unsigned char>(colour);
      }
    }
    return;
  }
  if (image.bitDepth == 8) {
    for (int i = 0; i < count; i++) {
      for (int k = 0; k < scale; k++) *out++ = static_cast<unsigned char>(slots[i]);
    }
    return;
  }
  int pixel = 0;
  for (int i = 0; i < count; i++) {
    for (int k = 0; k < scale; k++, pixel++) {
      if (pixel % 2 == 0) {
        *out = static_cast<unsigned char>(slots[i] << 4);
      } else {
        *out++ |= static_cast<unsigned char>(slots[i] & 15);
      }
    }
  }
}

// --- The thumbnail: a box filter in linear light ---
// Each output pixel is the average of the source area it covers, the
// pixels at its edges counted by the part of them it covers. Source rows
// come one at a time; each is filtered across at once and added to the
// output row(s) it overlaps.

struct Span {
  int first;  // first source pixel of an output pixel's area
  std::vector<double> weights;  // the part of each source pixel from `first` on it covers
};

// How `to` output pixels cover `from` source pixels.
std::vector<Span> Spans(int from, int to) {
  std::vector<Span> spans(static_cast<size_t>(to));
  for (int i = 0; i < to; i++) {
    const double start = static_cast<double>(i) * from / to, end = static_cast<double>(i + 1) * from / to;
    Span& span = spans[static_cast<size_t>(i)];
    span.first = static_cast<int>(std::floor(start));
    for (int s = span.first; s < end && s < from; s++) {
      span.weights.push_back(std::min<double>(end, s + 1) - std::max<double>(start, s));
    }
  }
  return spans;
}

double Linear(int value) {
  const double v = value / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

unsigned char Encoded(double linear) {
  const double v = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

struct Thumbnail {
  int sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
  std::vector<Span> across;        // output pixel -> source pixels
  std::vector<double> linear;      // slot -> red, green, blue in linear light
  std::vector<double> row;         // the source row under way, filtered across (3 a pixel)
  std::vector<double> sum;         // the output row under way (3 a pixel)
  int sourceRow = 0;               // source rows taken so far
  int outputRow = 0;               // output rows written so far
  std::vector<unsigned char> packed;
};

void StartThumbnail(Thumbnail& t, int sourceWidth, int sourceHeight, int width, int height,
                    const std::vector<uint32_t>& rgb) {
  t = {};
  t.sourceWidth = sourceWidth;
  t.sourceHeight = sourceHeight;
  t.width = width;
  t.height = height;
  t.across = Spans(sourceWidth, width);
  double levels[256];
  for (int v = 0; v < 256; v++) levels[v] = Linear(v);
  for (uint32_t colour : rgb) {
    for (int shift : {16, 8, 0}) t.linear.push_back(levels[colour >> shift & 255]);
  }
  t.row.assign(static_cast<size_t>(width) * 3, 0);
  t.sum.assign(static_cast<size_t>(width) * 3, 0);
  t.packed.assign(static_cast<size_t>(width) * 3, 0);
}

// Adds source row `slots` to the thumbnail, writing each output row it completes.
void AddThumbnailRow(Thumbnail& t, const uint32_t* slots, PngStream* png) {
  for (int x = 0; x < t.width; x++) {
    const Span& span = t.across[static_cast<size_t>(x)];
    double r = 0, g = 0, b = 0;
    for (size_t k = 0; k < span.weights.size(); k++) {
      const double* colour = &t.linear[slots[static_cast<size_t>(span.first) + k] * 3];
      r += span.weights[k] * colour[0];
      g += span.weights[k] * colour[1];
      b += span.weights[k] * colour[2];
    }
    t.row[static_cast<size_t>(x) * 3] = r;
    t.row[static_cast<size_t>(x) * 3 + 1] = g;
    t.row[static_cast<size_t>(x) * 3 + 2] = b;
  }
  // The source row covers [s, s + 1) of the height, output row k
  // [k, k + 1) times sourceHeight / height: each output row it ends is
  // written.
  const double top = t.sourceRow, bottom = t.sourceRow + 1.0;
  const double area = static_cast<double>(t.sourceWidth) / t.width * t.sourceHeight / t.height;
  t.sourceRow++;
  while (t.outputRow < t.height) {
    const double start = static_cast<double>(t.outputRow) * t.sourceHeight / t.height;
    const double end = static_cast<double>(t.outputRow + 1) * t.sourceHeight / t.height;
    const double part = std::min(end, bottom) - std::max(start, top);
    if (part > 0) {
      for (size_t i = 0; i < t.sum.size(); i++) t.sum[i] += part * t.row[i];
    }
    if (end > bottom && t.sourceRow < t.sourceHeight) return;  // it goes on into the next source row
    for (size_t i = 0; i < t.sum.size(); i++) t.packed[i] = Encoded(t.sum[i] / area);
    WritePngRow(png, t.packed.data());
    std::fill(t.sum.begin(), t.sum.end(), 0);
    t.outputRow++;
  }
}

// How many image rows source row `s` of `height` becomes when stretched to
// `stretched` rows: those whose nearest source row it is.
int Repeats(int s, int height, int stretched) {
  // Output row j shows source row floor((2j + 1) * height / (2 * stretched)).
  auto firstShowing = [&](int source) {
    // The least j with (2j + 1) * height >= 2 * source * stretched.
    const int64_t need = 2LL * source * stretched;
    int64_t j = (need / height - 1) / 2;
    if (j < 0) j = 0;
    while ((2 * j + 1) * height < need) j++;
    return j;
  };
  return static_cast<int>(firstShowing(s + 1) - firstShowing(s));
}

int StretchedHeight(int height, bool aspect) {
  return aspect ? static_cast<int>((static_cast<int64_t>(height) * kStretchNumerator * 2 + kStretchDenominator) /
                                   (2 * kStretchDenominator))
                : height;
}

}  // namespace

PictureSize PictureSizeOf(int columns, int rows, const BitmapFont& font, const PictureSettings& settings) {
  const int width = columns * font.width;
  const int height = StretchedHeight(std::max(rows, 1) * font.height, settings.aspect);
  if (settings.thumbnail > 0) {
    const int64_t thumbnailHeight = (static_cast<int64_t>(settings.thumbnail) * height * 2 + width) / (2 * width);
    return {settings.thumbnail, static_cast<int>(std::max<int64_t>(1, thumbnailHeight))};
  }
  return {width * settings.scale, height * settings.scale};
}

bool WritePicture(ByteSink output, const BitmapFont& font, const PictureSettings& settings, bool ice) {
  std::vector<int> shown;
  const int last = ShownPageRows(ice, shown, output);
  const int rows = std::max(last, 1);
  if (last == 0) shown.assign(2, 0);
  static Drawing drawing;  // its tables are large; one serves every page
  StartDrawing(drawing, font, ice);
  std::vector<DrawnCell> cells(static_cast<size_t>(drawing.columns));
  for (int r = 1; r <= rows; r++) FindCells(drawing, r, shown[static_cast<size_t>(r)], cells);

  const PictureSize size = PictureSizeOf(drawing.columns, rows, font, settings);
  PngImage image;
  image.width = size.width;
  image.height = size.height;
  const int colours = static_cast<int>(drawing.colours.rgb.size());
  image.palette = settings.thumbnail == 0 && colours <= 256;
  image.bitDepth = image.palette && colours <= 16 ? 4 : 8;
  if (image.palette) {
    image.colours = colours;
    std::copy(drawing.colours.rgb.begin(), drawing.colours.rgb.end(), image.rgb);
  }
  PngStream* png = StartPng(image, output);
  if (png == nullptr) return false;

  const int sourceWidth = drawing.columns * font.width;
  const int sourceHeight = rows * font.height;
  const int stretched = StretchedHeight(sourceHeight, settings.aspect);
  const bool direct = font.width == 8 && image.palette && image.bitDepth == 4 && settings.scale == 1 &&
                      settings.thumbnail == 0;
  std::vector<uint32_t> slots(static_cast<size_t>(sourceWidth));
  const size_t packedBytes = image.palette ? (static_cast<size_t>(image.width) * image.bitDepth + 7) / 8
                                           : static_cast<size_t>(image.width) * 3;
  std::vector<unsigned char> packed(packedBytes + 4);
  Thumbnail thumbnail;
  if (settings.thumbnail > 0) {
    StartThumbnail(thumbnail, sourceWidth, stretched, image.width, image.height, drawing.colours.rgb);
  }
  int source = 0;  // the source pixel row under way
  for (int r = 1; r <= rows; r++) {
    FindCells(drawing, r, shown[static_cast<size_t>(r)], cells);
    for (int y = 0; y < font.height; y++, source++) {
      const int repeats = settings.aspect ? Repeats(source, sourceHeight, stretched) : 1;
      if (direct) {
        DrawNibbles(cells, y, packed.data());
      } else {
        DrawSlots(drawing, cells, y, slots.data());
        if (settings.thumbnail == 0) {
          PackSlots(slots.data(), sourceWidth, settings.scale, image, drawing.colours.rgb, packed.data());
        }
      }
      for (int k = 0; k < repeats; k++) {
        if (settings.thumbnail > 0) {
          AddThumbnailRow(thumbnail, slots.data(), png);
        } else {
          for (int s = 0; s < settings.scale; s++) WritePngRow(png, packed.data());
        }
      }
    }
  }
  FinishPng(png);
  return true;
}
