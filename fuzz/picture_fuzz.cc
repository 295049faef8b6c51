// The picture writer on arbitrary pages, fonts and settings: the first
// bytes pick the reading, the page's height and width, iCE, the font's cell
// (1 x 1 to 32 x 64 pixels, 256 or 512 glyphs, its bits from the input),
// the aspect, the scale and a thumbnail's width; the rest is a file played
// with the colour page kept, then drawn. The PNG written must begin with
// its signature and be as large as a PNG of that size can be at least.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/picture_writer.h"
#include "engine/attribute_page.h"
#include "engine/interpreter.h"
#include "engine/page.h"
#include "picture/png_stream.h"

namespace {

struct Written {
  int64_t bytes = 0;
  unsigned char first[8] = {};
};

void Take(void* context, const unsigned char* bytes, int64_t count) {
  auto* written = static_cast<Written*>(context);
  for (int64_t i = 0; i < count && written->bytes + i < 8; i++) written->first[written->bytes + i] = bytes[i];
  written->bytes += count;
}

struct Bytes {
  const uint8_t* at;
  size_t left;
};

int64_t ReadBytes(void* context, unsigned char* buffer, int64_t capacity) {
  auto* bytes = static_cast<Bytes*>(context);
  size_t take = std::min(bytes->left, static_cast<size_t>(capacity));
  std::copy(bytes->at, bytes->at + take, buffer);
  bytes->at += take;
  bytes->left -= take;
  return static_cast<int64_t>(take);
}

BitmapFont Font;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || !PicturesBuilt()) return 0;
  const uint8_t mode = data[0];
  SetReading(mode & 1 ? Reading::kModern : Reading::kConsole);
  SetPageRows(1 + data[1] % 24);
  SetColourPage(true);
  ResetPageBuffer();
  SetPageColumns(1 + data[2]);
  Font.width = 1 + data[3] % 32;
  Font.height = 1 + data[4] % 64;
  Font.glyphs = mode & 2 ? 512 : 256;
  // The glyphs' bits: the input's bytes again and again.
  for (int g = 0; g < Font.glyphs; g++) {
    for (int y = 0; y < Font.height; y++) {
      const size_t at = (static_cast<size_t>(g) * 7 + static_cast<size_t>(y) * 3) % size;
      Font.rows[g][y] = static_cast<uint32_t>(data[at]) * 0x01010101u;
    }
  }
  PictureSettings settings;
  settings.aspect = (mode & 4) != 0;
  if (mode & 8) {
    settings.thumbnail = kMinThumbnailWidth + data[5] % 200;
  } else {
    settings.scale = 1 + data[5] % 3;
  }
  const bool ice = (mode & 16) != 0;
  Bytes bytes{data + 8, size - 8};
  AnsiInterpreter({ReadBytes, &bytes}, static_cast<int64_t>(size - 8));
  Written written;
  if (!WritePicture({Take, &written}, Font, settings, ice)) return 0;
  if (written.bytes < 8 + 25 + 12 + 12 || std::memcmp(written.first, "\x89PNG\r\n\x1a\n", 8) != 0) std::abort();
  return 0;
}
