#include "driver/picture_fonts.h"

#include <cstdlib>

#include "engine/file_look.h"
#include "picture/font_file.h"
#include "platform/glyphs.h"

namespace {

struct PcFontFile {
  const char* file;
  bool ninthColumn;  // the VGA's ninth column, from the eighth
};

// In the order of PcFont.
constexpr PcFontFile kPcFontFiles[] = {
    {"Px_IBM_VGA8.ttf", false},
    {"Px_IBM_VGA9.ttf", true},
    {"Px_IBM_EGA8.ttf", false},
    {"Px_IBM_CGA.ttf", false},
};

// The names a record gives, and the font each is; nine-pixel spacing turns
// VGA8 into VGA9.
struct RecordFontName {
  std::string_view name;
  PcFont font;
};
constexpr RecordFontName kRecordFontNames[] = {
    {"IBM VGA", PcFont::kVga8},   {"IBM VGA 437", PcFont::kVga8},   {"IBM EGA", PcFont::kEga8},
    {"IBM EGA 437", PcFont::kEga8}, {"IBM VGA50", PcFont::kCga},    {"IBM VGA50 437", PcFont::kCga},
    {"IBM EGA43", PcFont::kCga},  {"IBM EGA43 437", PcFont::kCga},
};

constexpr int kNinePixels = 2;

// Each font once for the run.
struct LoadedFont {
  bool tried = false;
  bool ok = false;
  std::string failure;
  BitmapFont font;
};
LoadedFont PcFonts[std::size(kPcFontFiles)];
LoadedFont FileFont;
std::string FileFontPath;

// The code points of the page's bytes, as -u writes them.
const char32_t (&CodePoints())[256] {
  static char32_t points[256];
  static bool made = false;
  if (!made) {
    for (int b = 0; b < 256; b++) points[b] = GlyphCodePoint(static_cast<unsigned char>(b));
    made = true;
  }
  return points;
}

void Load(LoadedFont& loaded, const std::string& path) {
  loaded.tried = true;
  loaded.ok = LoadFontFile(path, CodePoints(), loaded.font, loaded.failure);
}

// The ninth column drawn by rule, whatever the file's own holds there: the
// eighth again for the box characters, the background for the rest.
void MakeNinthColumn(BitmapFont& font) {
  if (font.width != 9) return;
  for (int g = 0; g < font.glyphs; g++) {
    const bool box = (g & 0xFF) >= 0xC0 && (g & 0xFF) <= 0xDF;
    for (int y = 0; y < font.height; y++) {
      uint32_t& row = font.rows[g][y];
      row &= 0xFF;
      if (box && (row >> 7 & 1) != 0) row |= 1u << 8;
    }
  }
}

// The font name of a SAUCE record's TInfoS field: up to its first NUL,
// without the blanks that pad it.
std::string_view TrimmedFontName(std::string_view field) {
  field = field.substr(0, field.find('\0'));
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

}  // namespace

FontChoice FontForRecord(std::string_view name, int letterSpacing) {
  name = TrimmedFontName(name);
  if (name.empty()) name = "IBM VGA";
  for (const RecordFontName& known : kRecordFontNames) {
    if (known.name != name) continue;
    if (known.font == PcFont::kVga8 && letterSpacing == kNinePixels) return {PcFont::kVga9, true};
    return {known.font, true};
  }
  return {PcFont::kVga8, false};
}

std::string PcFontFolder() {
  const char* folder = std::getenv("ANSIPAGE_FONT_DIR");
  return folder != nullptr && *folder != '\0' ? folder : "/usr/share/fonts/pc";
}

const BitmapFont* PcFontBitmap(PcFont font, std::string& failure) {
  const size_t which = static_cast<size_t>(font);
  LoadedFont& loaded = PcFonts[which];
  if (!loaded.tried) {
    Load(loaded, PcFontFolder() + "/" + kPcFontFiles[which].file);
    if (loaded.ok && kPcFontFiles[which].ninthColumn) MakeNinthColumn(loaded.font);
  }
  failure = loaded.failure;
  return loaded.ok ? &loaded.font : nullptr;
}

const BitmapFont* FontFileBitmap(const std::string& path, std::string& failure) {
  if (!FileFont.tried || FileFontPath != path) {
    FileFontPath = path;
    Load(FileFont, path);
  }
  failure = FileFont.failure;
  return FileFont.ok ? &FileFont.font : nullptr;
}

std::string FontNotFoundLine(std::string_view name) {
  std::string shown;
  for (char c : TrimmedFontName(name)) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return "font \"" + shown + "\" not found; drawn in IBM VGA";
}

const BitmapFont* FileLookBitmap() {
  static BitmapFont font;
  const FileLook& look = CurrentLook;
  if (look.fontGlyphs == 0 || look.fontHeight < 1 || look.fontHeight > kMaxGlyphHeight ||
      look.fontGlyphs > kMaxGlyphs ||
      look.font.size() != static_cast<size_t>(look.fontGlyphs) * static_cast<size_t>(look.fontHeight)) {
    return nullptr;
  }
  font.width = 8;
  font.height = look.fontHeight;
  font.glyphs = look.fontGlyphs;
  for (int g = 0; g < font.glyphs; g++) {
    for (int y = 0; y < font.height; y++) {
      // The file's rows have the leftmost pixel in the top bit; the bitmap's in bit 0.
      uint8_t bits = look.font[static_cast<size_t>(g * font.height + y)];
      uint32_t row = 0;
      for (int x = 0; x < 8; x++) row |= static_cast<uint32_t>(bits >> (7 - x) & 1) << x;
      font.rows[g][y] = row;
    }
  }
  return &font;
}
