// The screen formats of a pack: hand-made files whose pages are known, every
// cut of them, random pictures written by encoders of this test and read
// back, and the program's names, palettes and refusals end to end.

#include "engine/pack_formats.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/batch.h"
#include "driver/sauce.h"
#include "engine/attribute_page.h"
#include "engine/colours.h"
#include "engine/file_look.h"
#include "engine/interpreter.h"
#include "engine/page.h"
#include "test_support.h"

namespace {

// --- Bytes ---

std::string Le16(unsigned value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)}; }

std::string Be32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16 & 0xFF), static_cast<char>(value >> 8 & 0xFF),
          static_cast<char>(value & 0xFF)};
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

std::string Pairs(const std::string& text, int attribute) {
  std::string bytes;
  for (char c : text) bytes += std::string{c, static_cast<char>(attribute)};
  return bytes;
}

std::string XBinHeader(unsigned width, unsigned height, int fontHeight, int flags) {
  return "XBIN\x1a" + Le16(width) + Le16(height) + Bytes({fontHeight, flags});
}

// A palette of 16 entries of 6-bit levels: entry k is (k, 2k, 63 - k).
std::string TestPalette() {
  std::string levels;
  for (int k = 0; k < 16; k++) levels += Bytes({k, 2 * k, 63 - k});
  return levels;
}

// The RGB value SetFilePalette makes of TestPalette's entry k.
uint32_t TestPaletteRgb(int k) {
  return static_cast<uint32_t>(EightBitLevel(static_cast<uint8_t>(k))) << 16 |
         static_cast<uint32_t>(EightBitLevel(static_cast<uint8_t>(2 * k))) << 8 |
         EightBitLevel(static_cast<uint8_t>(63 - k));
}

std::string IceDrawHeader(unsigned lastColumn) { return std::string("\x04" "1.4") + Le16(0) + Le16(0) + Le16(lastColumn) + Le16(0); }

std::string IceDrawTail() { return std::string(4096, '\0') + TestPalette(); }

// An Artworx file whose EGA entry i is the grey level i, with `cells` after it.
std::string Artworx(const std::string& cells) {
  std::string bytes = "\x01";
  for (int i = 0; i < 64; i++) bytes += Bytes({i, i, i});
  return bytes + std::string(4096, '\0') + cells;
}

uint32_t Grey(int level) { return static_cast<uint32_t>(EightBitLevel(static_cast<uint8_t>(level))) * 0x010101; }

const std::string kTundraHeader = "\x18TUNDRA24";

std::string TundraColour(uint32_t rgb) { return Be32(rgb & 0xFFFFFF); }

// --- Playing ---

// The modern reading with a colour page, as -m --html plays, on a page of
// `rows` rows; put back afterwards.
struct PackRun {
  explicit PackRun(int rows = 61) {
    SetReading(Reading::kModern);
    SetColourPage(true);
    SetPageRows(rows);
    SetPageColumns(80);
  }
  ~PackRun() {
    SetReading(Reading::kConsole);
    SetColourPage(false);
    SetPageRows(kDefaultPageRows);
    SetPageColumns(kDefaultPageColumns);
    ResetFileLook();
  }
};

PackOutcome Play(PackFormat format, const std::string& bytes, PackSettings settings = {}, size_t blockLimit = SIZE_MAX) {
  MemoryInput file{&bytes, 0, blockLimit};
  return PlayPackFile(format, {ReadMemory, &file}, static_cast<int64_t>(bytes.size()), settings);
}

void AppendText(void* context, const unsigned char* bytes, int64_t count) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

// The page's rows as WritePage writes them, without their line ends.
std::vector<std::string> PageRows() {
  std::string text;
  WritePage({AppendText, &text});
  std::vector<std::string> rows;
  for (size_t end; (end = text.find("\r\n")) != std::string::npos; text.erase(0, end + 2)) rows.push_back(text.substr(0, end));
  return rows;
}

ShownColours Shown(int row, int column) { return ShowColours(CellAt(row, column), CurrentLook.ice); }

// --- Hand-made files ---

struct CellCheck {
  int row, column;
  uint32_t foreground, background;  // 0xRRGGBB as shown
  bool blink = false;
};

struct PackCase {
  const char* name;
  PackFormat format;
  std::string bytes;
  std::vector<std::string> rows;
  std::vector<CellCheck> cells = {};
  PackSettings settings = {};
  const char* problem = nullptr;  // a file refused: why
  int rowsOfPage = 61;
};

constexpr uint32_t kGrey = 0xAAAAAA, kBlack = 0, kWhite = 0xFFFFFF, kBlue = 0x0000AA, kRed = 0xAA0000,
                   kYellow = 0xFFFF55, kCyan = 0x00AAAA, kLightRed = 0xFF5555;

std::vector<PackCase> HandMadeCases() {
  const PackFormat kBin = PackFormat::kBinaryText, kXb = PackFormat::kXBin, kAdf = PackFormat::kArtworx,
                   kIdf = PackFormat::kIceDraw, kTnd = PackFormat::kTundra, kPcb = PackFormat::kPcBoard,
                   kAvt = PackFormat::kAvatar;
  std::string wide;
  for (int k = 0; k < 70; k++) wide += Pairs(std::string(1, static_cast<char>('0' + k % 10)), 0x07);
  std::string tall(61, '0');
  for (int k = 0; k < 61; k++) tall[static_cast<size_t>(k)] = static_cast<char>('0' + k % 10);
  return {
      // BIN: pairs, 160 columns unless the record or --columns says otherwise.
      {"BIN, 160 columns without a record", kBin, Pairs(std::string(160, 'a'), 0x07) + Pairs("b", 0x1F),
       {std::string(160, 'a'), "b"}, {{2, 1, kWhite, kBlue}, {1, 160, kGrey, kBlack}}},
      {"BIN, the record's width", kBin, Pairs("abcdef", 0x4E), {"abcd", "ef"}, {{2, 2, kYellow, kRed}}, {0, 4}},
      {"BIN, --columns over the record's width", kBin, Pairs("abcd", 0x07), {"ab", "cd"}, {}, {2, 4}},
      {"BIN, an odd last byte dropped", kBin, Pairs("a", 0x07) + "b", {"a"}},
      {"BIN, the blink bit", kBin, Pairs("z", 0x9C), {"z"}, {{1, 1, kLightRed, kBlue, true}}},
      // XBin: its header, palette, font and the four kinds of run.
      {"XB, raw, its palette", kXb, XBinHeader(2, 2, 16, 1) + TestPalette() + Pairs("ab", 0x10) + Pairs("cd", 0x23),
       {"ab", "cd"}, {{1, 1, TestPaletteRgb(0), TestPaletteRgb(1)}, {2, 2, TestPaletteRgb(3), TestPaletteRgb(2)}}},
      {"XB, runs of pairs", kXb, XBinHeader(3, 1, 16, 4) + Bytes({0x01, 'a', 0x07, 'b', 0x1F, 0x00, 'c', 0x4E}),
       {"abc"}, {{1, 2, kWhite, kBlue}, {1, 3, kYellow, kRed}}},
      {"XB, a run of one character", kXb, XBinHeader(3, 1, 16, 4) + Bytes({0x42, 'x', 0x01, 0x02, 0x04}), {"xxx"},
       {{1, 1, kBlue, kBlack}, {1, 2, 0x00AA00, kBlack}, {1, 3, kRed, kBlack}}},
      {"XB, a run of one attribute", kXb, XBinHeader(3, 1, 16, 4) + Bytes({0x82, 0x4E, 'a', 'b', 'c'}), {"abc"},
       {{1, 1, kYellow, kRed}, {1, 3, kYellow, kRed}}},
      {"XB, a run of one pair", kXb, XBinHeader(4, 1, 16, 4) + Bytes({0xC3, '=', 0x1F}), {"===="},
       {{1, 4, kWhite, kBlue}}},
      {"XB, a run goes on into the next row", kXb, XBinHeader(2, 2, 16, 4) + Bytes({0xC3, 'z', 0x07}), {"zz", "zz"}},
      {"XB, runs stop at the last cell", kXb,
       XBinHeader(2, 1, 16, 4) + Bytes({0xC3, 'z', 0x07, 0x00, 'q', 0x07}), {"zz"}},
      {"XB, a run cut by the file's end", kXb, XBinHeader(4, 1, 16, 4) + Bytes({0x03, 'a', 0x07, 'b', 0x07}), {"ab"}},
      {"XB, raw cells cut by the file's end", kXb, XBinHeader(4, 2, 16, 0) + Pairs("abcde", 0x07) + "f",
       {"abcd", "e"}},
      {"XB, non-blink gives iCE", kXb, XBinHeader(1, 1, 16, 8) + Pairs("i", 0x9F), {"i"},
       {{1, 1, kWhite, 0x5555FF}}},
      {"XB, 512 glyphs: bit 3 picks the glyph, not the colour", kXb,
       XBinHeader(2, 1, 1, 2 | 16) + std::string(512, '\x18') + Pairs("a", 0x0C) + Pairs("b", 0x04), {"ab"},
       {{1, 1, kRed, kBlack}, {1, 2, kRed, kBlack}}},
      {"XB, 512 glyphs without a font: bit 3 is intensity", kXb, XBinHeader(1, 1, 16, 16) + Pairs("a", 0x0C), {"a"},
       {{1, 1, kLightRed, kBlack}}},
      {"XB, wider than the page", kXb, XBinHeader(300, 1, 16, 0) + Pairs(std::string(300, 'w'), 0x07),
       {std::string(255, 'w')}},
      {"XB, taller than the page keeps its top", kXb, XBinHeader(1, 70, 16, 0) + wide, {}, {}, {}, nullptr, 61},
      {"XB, a palette alone", kXb, XBinHeader(0, 0, 16, 1) + TestPalette(), {}},
      {"XB, 65535 x 65535 cells", kXb, XBinHeader(65535, 65535, 16, 4) + Bytes({0xC3, 'a', 7}), {}, {}, {},
       kClaimsTooMuch},
      {"XB, cut in its header", kXb, "XBIN\x1a\x02", {}, {}, {}, "file ends inside its XBin header"},
      {"XB, cut in its font", kXb, XBinHeader(1, 1, 16, 2) + std::string(100, 'f'), {}, {}, {},
       "file ends inside its XBin font"},
      {"XB, no XBIN", kXb, "XBIM\x1a" + std::string(20, 'a'), {}, {}, {}, "not an XBin file (no XBIN at its start)"},
      // Artworx: the sixteen of its 64 entries, 80 columns, iCE.
      {"ADF, its palette and 80 columns", kAdf, Artworx(Pairs(std::string(80, 'a'), 0x06) + Pairs("b", 0x9E)),
       {std::string(80, 'a'), "b"}, {{1, 1, Grey(20), Grey(0)}, {2, 1, Grey(62), Grey(57)}}},
      {"ADF, cut before its cells", kAdf, Artworx("").substr(0, 1000), {}, {}, {}, "file ends before its cells"},
      // iCE Draw: runs, x2 + 1 columns, the font and palette at the end.
      {"IDF, runs and its palette", kIdf,
       IceDrawHeader(3) + Pairs("a", 0x07) + Bytes({1, 0, 5, 0, 'r', 0x1F}) + Pairs("z", 0x9E) + IceDrawTail(),
       {"arrr", "rrz"}, {{1, 1, TestPaletteRgb(7), TestPaletteRgb(0)}, {2, 3, TestPaletteRgb(14), TestPaletteRgb(9)}}},
      {"IDF, a 16-bit count", kIdf, IceDrawHeader(254) + Bytes({1, 0, 0x2C, 1, 'r', 0x07}) + IceDrawTail(),
       {std::string(255, 'r'), std::string(45, 'r')}},
      {"IDF, a run cut by the font", kIdf, IceDrawHeader(3) + Pairs("a", 0x07) + Bytes({1, 0}) + IceDrawTail(), {"a"}},
      {"IDF, a run past the page's bottom", kIdf, IceDrawHeader(0) + Bytes({1, 0, 0xFF, 0xFF, 'r', 0x07}) + IceDrawTail(),
       std::vector<std::string>(61, "r")},
      {"IDF, too short for its font: cells to the end", kIdf, IceDrawHeader(79) + Pairs("ab", 0x1F), {"ab"},
       {{1, 1, kWhite, kBlue}}},
      {"IDF, not 1.4", kIdf, "\x04" "2.0" + std::string(5000, 'a'), {}, {}, {}, "not an iCE Draw file (no 1.4 at its start)"},
      // TundraDraw: positions from 0, colour codes, 80 columns.
      {"TND, positions and colour codes", kTnd,
       kTundraHeader + "a\x06" "b" + TundraColour(0xFF0000) + TundraColour(0x0000FF) + "c\x01" + Be32(2) + Be32(3) +
           "d\x02" "e" + TundraColour(0x010203) + "\x04" "f" + TundraColour(0x090909),
       {"abc", "", "   def"},
       {{1, 1, kGrey, kBlack}, {1, 2, 0xFF0000, 0x0000FF}, {1, 3, 0xFF0000, 0x0000FF}, {3, 4, 0xFF0000, 0x0000FF},
        {3, 5, 0x010203, 0x0000FF}, {3, 6, 0x010203, 0x090909}}},
      {"TND, 80 columns", kTnd, kTundraHeader + std::string(81, 'x'), {std::string(80, 'x'), "x"}},
      {"TND, codes 3 and 5 are characters", kTnd, kTundraHeader + "\x03\x05", {"\x03\x05"}},
      {"TND, a position past the page", kTnd, kTundraHeader + "a\x01" + Be32(70000) + Be32(0) + "b\x01" + Be32(0) + Be32(1) + "c",
       {"ac"}},
      {"TND, a position cut by the end", kTnd, kTundraHeader + "a\x01" + std::string(3, '\0'), {"a"}},
      {"TND, no TUNDRA24", kTnd, "\x18TUNDRA23abc", {}, {}, {}, "not a TundraDraw file (no TUNDRA24 at its start)"},
      // PCBoard: @X, @CLS@, @POS:N@, the rest as the modern reading reads it.
      {"PCB, @X", kPcb, "@X1Fab@X4Ec", {"abc"}, {{1, 1, kWhite, kBlue}, {1, 3, kYellow, kRed}}},
      {"PCB, @X with the blink bit", kPcb, "@X9Ax", {"x"}, {{1, 1, 0x55FF55, kBlue, true}}},
      {"PCB, @CLS@", kPcb, "gone\r\nfar@CLS@top", {"top"}},
      {"PCB, @POS:N@", kPcb, "ab@POS:10@c", {"ab       c"}},
      {"PCB, other @ are text", kPcb, "a@b@X1@POS:x@@CLS", {"a@b@X1@POS:x@@CLS"}},
      {"PCB, ANSI sequences too", kPcb, "@X1Fa\x1b[31mb\x1b[2;3Hc", {"ab", "  c"}, {{1, 2, kLightRed, kBlue}}},
      // Avatar: ^V commands, ^Y repeats, ^L; ANSI sequences too.
      {"AVT, ^V^A", kAvt, "\x16\x01\x1f" "ab", {"ab"}, {{1, 2, kWhite, kBlue}}},
      {"AVT, ^V^B", kAvt, "\x16\x01\x0c\x16\x02x", {"x"}, {{1, 1, kLightRed, kBlack, true}}},
      {"AVT, ^V^E left", kAvt, "abc\x16\x05\x16\x05X", {"aXc"}},
      {"AVT, ^V^D down and ^V^F right", kAvt, "a\x16\x04\x16\x06" "b", {"a", "  b"}},
      {"AVT, ^V^C up", kAvt, "\r\n\r\nz\x16\x03\x16\x03y", {" y", "", "z"}},
      {"AVT, ^V^G", kAvt, "\x16\x01\x1f" "abcdef\r\x16\x06\x16\x06\x16\x07", {"ab"}, {{1, 5, kWhite, kBlue}}},
      {"AVT, ^V^H", kAvt, "\x16\x08\x03\x05Q", {"", "", "    Q"}},
      {"AVT, ^Y", kAvt, "a\x19z\x05" "b" + Bytes({0x19, 'y', 0}), {"azzzzzb"}},
      {"AVT, ^Y cut by the end", kAvt, "a\x19z", {"az"}},
      {"AVT, ^L", kAvt, "\x16\x01\x1f" "gone\x0cnew", {"new"}, {{1, 1, kCyan, kBlack}}},
      {"AVT, ^V before no command", kAvt, "\x16" "0\x1b[1;33mk", {"\x16" "0k"}, {{1, 3, kYellow, kBlack}}},
  };
}

TEST(PackFormats, HandMadeFilesGiveTheirPages) {
  for (const PackCase& c : HandMadeCases()) {
    SCOPED_TRACE(c.name);
    for (size_t blockLimit : {SIZE_MAX, size_t{3}}) {
      PackRun run(c.rowsOfPage);
      PackOutcome outcome = Play(c.format, c.bytes, c.settings, blockLimit);
      if (c.problem != nullptr) {
        EXPECT_FALSE(outcome.read);
        EXPECT_STREQ(outcome.problem, c.problem);
        continue;
      }
      ASSERT_TRUE(outcome.read) << outcome.problem;
      std::vector<std::string> rows = PageRows();
      if (std::string(c.name) == "XB, taller than the page keeps its top") {
        ASSERT_EQ(rows.size(), 61u);
        EXPECT_EQ(rows.front(), "0");
        EXPECT_EQ(rows.back(), "0");  // row 61 of 70
        continue;
      }
      EXPECT_EQ(rows, c.rows);
      for (const CellCheck& cell : c.cells) {
        ShownColours shown = Shown(cell.row, cell.column);
        EXPECT_EQ(ColourRgb(shown.foreground), cell.foreground) << cell.row << "," << cell.column;
        EXPECT_EQ(ColourRgb(shown.background), cell.background) << cell.row << "," << cell.column;
        EXPECT_EQ(shown.blink, cell.blink) << cell.row << "," << cell.column;
      }
    }
  }
}

// The look a file brings: its font where a picture can draw from it.
TEST(PackFormats, FontsAreKeptForPictures) {
  PackRun run;
  std::string glyphs;
  for (int k = 0; k < 512; k++) glyphs += Bytes({k & 0xFF, k >> 8});
  ASSERT_TRUE(Play(PackFormat::kXBin, XBinHeader(1, 1, 2, 2 | 16) + glyphs + Pairs("a", 0x07)).read);
  EXPECT_EQ(CurrentLook.fontGlyphs, 512);
  EXPECT_EQ(CurrentLook.fontHeight, 2);
  EXPECT_TRUE(CurrentLook.secondFont);
  EXPECT_EQ(CurrentLook.font, std::vector<uint8_t>(glyphs.begin(), glyphs.end()));
  ASSERT_TRUE(Play(PackFormat::kArtworx, Artworx(Pairs("a", 0x07))).read);
  EXPECT_EQ(CurrentLook.fontGlyphs, 256);
  EXPECT_EQ(CurrentLook.fontHeight, 16);
  EXPECT_FALSE(CurrentLook.secondFont);
  ASSERT_TRUE(Play(PackFormat::kBinaryText, Pairs("a", 0x07)).read);
  EXPECT_EQ(CurrentLook.fontGlyphs, 0);
  EXPECT_FALSE(CurrentLook.ownPalette);
}

// A file cut anywhere plays what it holds: every prefix of every hand-made
// file, read in small blocks (the sanitizers watch the reads).
TEST(PackFormats, EveryCutPlaysWhatItHolds) {
  for (const PackCase& c : HandMadeCases()) {
    SCOPED_TRACE(c.name);
    PackRun run(c.rowsOfPage);
    size_t step = std::max<size_t>(1, c.bytes.size() / 300);
    for (size_t cut = 0; cut < c.bytes.size(); cut += step) {
      Play(c.format, c.bytes.substr(0, cut), c.settings, 5);
      PageRows();
    }
  }
}

// --- Random pictures, written by the test's own encoders ---

struct Cell {
  unsigned char byte;
  uint8_t attribute;
  uint32_t foreground, background;  // TundraDraw's colours
};

struct Picture {
  int width, height;
  std::vector<Cell> cells;  // row after row
  const Cell& At(int row, int column) const { return cells[static_cast<size_t>(row * width + column)]; }
};

// A picture of few characters and attributes, so that runs come often.
Picture RandomPicture(std::mt19937& random, int width, int height, const std::string& alphabet) {
  Picture picture{width, height, {}};
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> attribute(0, 4), repeat(0, 2), rgb(0, 3);
  const uint8_t kAttributes[] = {0x07, 0x1F, 0x4E, 0x9C, 0x00};
  const uint32_t kRgb[] = {0x000000, 0x123456, 0xFF8000, 0xFFFFFF};
  Cell cell{};
  for (int k = 0; k < width * height; k++) {
    if (k == 0 || repeat(random) != 0) {
      cell.byte = static_cast<unsigned char>(alphabet[pick(random)]);
      if (repeat(random) == 0) cell.attribute = kAttributes[attribute(random)];
      cell.foreground = kRgb[rgb(random)];
      cell.background = kRgb[rgb(random)];
    }
    picture.cells.push_back(cell);
  }
  return picture;
}

std::string EncodeBin(const Picture& p) {
  std::string bytes;
  for (const Cell& c : p.cells) bytes += std::string{static_cast<char>(c.byte), static_cast<char>(c.attribute)};
  return bytes;
}

// XBin's compression, choosing for each run the kind that covers most.
std::string EncodeXBin(const Picture& p, bool compressed) {
  std::string bytes = XBinHeader(static_cast<unsigned>(p.width), static_cast<unsigned>(p.height), 16, compressed ? 4 : 0);
  if (!compressed) return bytes + EncodeBin(p);
  const std::vector<Cell>& cells = p.cells;
  for (size_t at = 0; at < cells.size();) {
    auto runOf = [&](auto same) {
      size_t end = at + 1;
      while (end < cells.size() && end - at < 64 && same(cells[at], cells[end])) end++;
      return end - at;
    };
    size_t both = runOf([](const Cell& a, const Cell& b) { return a.byte == b.byte && a.attribute == b.attribute; });
    size_t character = runOf([](const Cell& a, const Cell& b) { return a.byte == b.byte; });
    size_t attribute = runOf([](const Cell& a, const Cell& b) { return a.attribute == b.attribute; });
    if (both >= 2) {
      bytes += Bytes({0xC0 | static_cast<int>(both - 1), cells[at].byte, cells[at].attribute});
      at += both;
    } else if (character >= 2) {
      bytes += Bytes({0x40 | static_cast<int>(character - 1), cells[at].byte});
      for (size_t k = 0; k < character; k++) bytes += static_cast<char>(cells[at + k].attribute);
      at += character;
    } else if (attribute >= 2) {
      bytes += Bytes({0x80 | static_cast<int>(attribute - 1), cells[at].attribute});
      for (size_t k = 0; k < attribute; k++) bytes += static_cast<char>(cells[at + k].byte);
      at += attribute;
    } else {
      size_t count = std::min<size_t>(cells.size() - at, 1 + at % 3);
      bytes += static_cast<char>(count - 1);
      for (size_t k = 0; k < count; k++) bytes += Bytes({cells[at + k].byte, cells[at + k].attribute});
      at += count;
    }
  }
  return bytes;
}

std::string EncodeIceDraw(const Picture& p) {
  std::string bytes = IceDrawHeader(static_cast<unsigned>(p.width - 1));
  const std::vector<Cell>& cells = p.cells;
  for (size_t at = 0; at < cells.size();) {
    size_t end = at + 1;
    while (end < cells.size() && cells[end].byte == cells[at].byte && cells[end].attribute == cells[at].attribute) end++;
    size_t count = end - at;
    // A pair 01 00 is written as a run of one, which its reader cannot mistake.
    bool marker = cells[at].byte == 1 && cells[at].attribute == 0;
    if (count >= 3 || marker) {
      bytes += Bytes({1, 0}) + Le16(static_cast<unsigned>(count));
    } else {
      count = 1;
    }
    bytes += Bytes({cells[at].byte, cells[at].attribute});
    at += count;
  }
  return bytes + IceDrawTail();
}

std::string EncodeTundra(const Picture& p) {
  std::string bytes = kTundraHeader;
  uint32_t foreground = 0xAAAAAA, background = 0;
  for (int row = 0; row < p.height; row++) {
    bytes += "\x01" + Be32(static_cast<uint32_t>(row)) + Be32(0);
    for (int column = 0; column < p.width; column++) {
      const Cell& c = p.At(row, column);
      bool code = c.byte == 1 || c.byte == 2 || c.byte == 4 || c.byte == 6;
      if (c.foreground != foreground || c.background != background) {
        bytes += "\x06" + std::string(1, static_cast<char>(c.byte)) + TundraColour(c.foreground) + TundraColour(c.background);
        foreground = c.foreground;
        background = c.background;
      } else if (code) {  // a character that is a code: drawn by a colour code
        bytes += "\x02" + std::string(1, static_cast<char>(c.byte)) + TundraColour(foreground);
      } else {
        bytes += static_cast<char>(c.byte);
      }
    }
  }
  return bytes;
}

// PCBoard: @X where the attribute changes, rows ended by CR LF.
std::string EncodePcBoard(const Picture& p) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  for (int row = 0; row < p.height; row++) {
    for (int column = 0; column < p.width; column++) {
      const Cell& c = p.At(row, column);
      if ((row == 0 && column == 0) || c.attribute != p.cells[static_cast<size_t>(row * p.width + column - 1)].attribute) {
        bytes += std::string("@X") + kHex[c.attribute >> 4] + kHex[c.attribute & 15];
      }
      bytes += static_cast<char>(c.byte);
    }
    bytes += "\r\n";
  }
  return bytes;
}

// Avatar: each row placed with ^V^H, ^V^A where the attribute changes, ^Y
// for runs of three or more.
std::string EncodeAvatar(const Picture& p) {
  std::string bytes;
  int attribute = -1;
  for (int row = 0; row < p.height; row++) {
    bytes += Bytes({0x16, 0x08, row + 1, 1});
    for (int column = 0; column < p.width;) {
      const Cell& c = p.At(row, column);
      if (c.attribute != attribute) {
        bytes += Bytes({0x16, 0x01, c.attribute});
        attribute = c.attribute;
      }
      int end = column + 1;
      while (end < p.width && p.At(row, end).byte == c.byte && p.At(row, end).attribute == c.attribute) end++;
      if (end - column >= 3) {
        bytes += Bytes({0x19, c.byte, end - column});
      } else {
        bytes += std::string(static_cast<size_t>(end - column), static_cast<char>(c.byte));
      }
      column = end;
    }
  }
  return bytes;
}

// Every byte but those a format's text reads as codes or controls.
std::string Alphabet(const std::string& leftOut) {
  std::string alphabet;
  for (int b = 0x20; b <= 0xFF; b++) {
    if (leftOut.find(static_cast<char>(b)) == std::string::npos) alphabet += static_cast<char>(b);
  }
  return alphabet;
}

TEST(PackFormats, RandomPicturesComeBackFromTheirFiles) {
  std::string everyByte;
  for (int b = 0; b < 256; b++) everyByte += static_cast<char>(b);
  std::mt19937 random(1234);
  for (int round = 0; round < 40; round++) {
    std::uniform_int_distribution<int> widths(1, 79), heights(1, 30);
    int width = widths(random), height = heights(random);
    struct Encoding {
      const char* name;
      PackFormat format;
      Picture picture;
      std::string bytes;
      PackSettings settings;
      bool rgb;  // the colours are TundraDraw's
    };
    Picture any = RandomPicture(random, width, height, everyByte.substr(0, 8) + "ab\x01" + everyByte.substr(250));
    Picture eighty = RandomPicture(random, 80, height, everyByte);
    Picture text = RandomPicture(random, width, height, Alphabet("@") .substr(0, 6) + "\xb0\xdb");
    std::vector<Encoding> encodings = {
        {"BIN", PackFormat::kBinaryText, any, EncodeBin(any), {0, width}, false},
        {"XB raw", PackFormat::kXBin, any, EncodeXBin(any, false), {}, false},
        {"XB compressed", PackFormat::kXBin, any, EncodeXBin(any, true), {}, false},
        {"ADF", PackFormat::kArtworx, eighty, Artworx(EncodeBin(eighty)), {}, false},
        {"IDF", PackFormat::kIceDraw, any, EncodeIceDraw(any), {}, false},
        {"TND", PackFormat::kTundra, any, EncodeTundra(any), {}, true},
        {"PCB", PackFormat::kPcBoard, text, EncodePcBoard(text), {}, false},
        {"AVT", PackFormat::kAvatar, text, EncodeAvatar(text), {}, false},
    };
    for (const Encoding& e : encodings) {
      SCOPED_TRACE(std::string(e.name) + " round " + std::to_string(round));
      PackRun run;
      ASSERT_TRUE(Play(e.format, e.bytes, e.settings, 1 + static_cast<size_t>(round) * 7).read);
      const Picture& p = e.picture;
      for (int row = 0; row < p.height; row++) {
        for (int column = 0; column < p.width; column++) {
          const Cell& c = p.At(row, column);
          ASSERT_EQ(PageRow(row + 1).bytes[column], c.byte) << row << "," << column;
          CellColours colours = CellAt(row + 1, column + 1);
          if (e.rgb) {
            ASSERT_EQ(colours.foreground, kRgbColour | c.foreground) << row << "," << column;
            ASSERT_EQ(colours.background, kRgbColour | c.background) << row << "," << column;
          } else {
            ASSERT_EQ(colours.attribute, c.attribute) << row << "," << column;
            ASSERT_TRUE(ByteOnly(colours));
          }
        }
      }
    }
  }
}

// --- The program ---

std::string StatusOf(const RunResult& run, const std::string& name) {
  for (const std::string& row : Rows(run.err)) {
    size_t at = row.find("> ");
    if (at != std::string::npos && row.size() >= name.size() && row.substr(row.size() - name.size()) == name) {
      return row.substr(0, 14);
    }
  }
  return "";
}

TEST(PackFormatsCommandLine, PagesKeepTheFormatsExtension) {
  ScopedTempDir dir;
  WriteFile(dir / "logo.ans", "ansi\r\n");
  WriteFile(dir / "logo.xb", XBinHeader(2, 1, 16, 0) + Pairs("xb", 0x07));
  WriteFile(dir / "LOGO.BIN", Pairs("bin", 0x07));
  WriteFile(dir / "logo.Pcb", "@X1Fpcb");
  WriteFile(dir / "logo.ice", "ice");
  RunResult run = RunAnsipage({"-m", dir.path + "/*.*"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ListDirectory(dir.path),
            (std::vector<std::string>{"LOGO.BIN", "LOGO.BIN.ASC", "logo.Pcb", "logo.Pcb.asc", "logo.ans", "logo.asc",
                                      "logo.ice", "logo.ice.asc", "logo.xb", "logo.xb.asc"}));
  EXPECT_EQ(ReadFile(dir / "logo.asc"), "ansi\n");
  EXPECT_EQ(ReadFile(dir / "logo.xb.asc"), "xb\n");
  EXPECT_EQ(ReadFile(dir / "LOGO.BIN.ASC"), "bin\n");
  EXPECT_EQ(ReadFile(dir / "logo.Pcb.asc"), "pcb\n");
  EXPECT_EQ(ReadFile(dir / "logo.ice.asc"), "ice\n");
  ScopedTempDir out;
  EXPECT_EQ(RunAnsipage({"-m", "--html", "-o", out.path, dir / "logo.xb", dir / "logo.ans"}).exitCode, 0);
  EXPECT_EQ(ListDirectory(out.path), (std::vector<std::string>{"logo.htm", "logo.xb.htm"}));
  EXPECT_EQ(KeptCaseOutputName("a.b.TND", "ASC"), "a.b.TND.ASC");
  EXPECT_EQ(KeptCaseOutputName("One.Ans", "HTM"), "One.htm");
}

TEST(PackFormatsCommandLine, WithoutModernOnlyAnsIsConverted) {
  ScopedTempDir dir;
  const char* names[] = {"a.ICE", "b.BIN", "c.XB", "d.IDF", "e.ADF", "f.TND", "g.PCB", "h.AVT"};
  for (const char* name : names) WriteFile(dir / name, "x");
  RunResult plain = RunAnsipage({dir.path + "/*.*"});
  RunResult modern = RunAnsipage({"-m", dir.path + "/*.*"});
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(StatusOf(plain, Upper(name)), "Extens. Error!");
    EXPECT_NE(StatusOf(modern, name), "Extens. Error!");
  }
  EXPECT_EQ(ListDirectory(dir.path).size(), 8u + 4u);  // the BIN, ICE, PCB, AVT pages; the rest refused as read
  WriteFile(dir / "z.txt", "x");
  EXPECT_EQ(StatusOf(RunAnsipage({"-m", dir / "z.txt"}), "z.txt"), "Extens. Error!");
}

TEST(PackFormatsCommandLine, APaletteColoursEveryOutput) {
  ScopedTempDir dir;
  WriteFile(dir / "p.xb", XBinHeader(1, 1, 16, 1) + TestPalette() + Pairs("x", 0x21));
  WriteFile(dir / "p.adf", Artworx(Pairs("a", 0x06)));
  auto rgb = [](uint32_t value) {
    return std::to_string(value >> 16) + ";" + std::to_string(value >> 8 & 0xFF) + ";" + std::to_string(value & 0xFF);
  };
  auto hex = [](uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", value);
    return std::string(text);
  };
  struct PaletteCase {
    const char* file;
    uint32_t foreground, background;
  };
  for (const PaletteCase& c : {PaletteCase{"p.xb", TestPaletteRgb(1), TestPaletteRgb(2)},
                               PaletteCase{"p.adf", Grey(20), Grey(0)}}) {
    SCOPED_TRACE(c.file);
    std::string text = RunAnsipage({"-m", "--colour", "-c", dir / c.file}).out;
    EXPECT_NE(text.find("\x1b[38;2;" + rgb(c.foreground) + ";48;2;" + rgb(c.background) + "m"), std::string::npos) << text;
    std::string html = RunAnsipage({"-m", "--html", "-c", dir / c.file}).out;
    EXPECT_NE(html.find(".f" + hex(c.foreground) + "{color:#" + hex(c.foreground) + "}"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"f" + hex(c.foreground) + " b" + hex(c.background) + "\">"), std::string::npos);
  }
  // The colour page ends at the last row in use, though the palette's black
  // (entry 0) is blue here, and so does one after a coloured clear.
  auto rowsOf = [](const std::string& page) {
    size_t pre = page.find("<pre>\n");
    return std::count(page.begin() + static_cast<std::ptrdiff_t>(pre) + 6, page.end(), '\n') - 2;
  };
  EXPECT_EQ(rowsOf(RunAnsipage({"-m", "--html", "-c", dir / "p.xb"}).out), 1);
  WriteFile(dir / "blue.ans", "\x1b[44m\x1b[2J");
  EXPECT_EQ(rowsOf(RunAnsipage({"-m", "--html", "-c", dir / "blue.ans"}).out), 1);
  // An .ICE file is ANSI whose blink bit gives a bright background.
  WriteFile(dir / "i.ice", "\x1b[5;41mx");
  WriteFile(dir / "i.ans", "\x1b[5;41mx");
  EXPECT_NE(RunAnsipage({"-m", "--colour", "-c", dir / "i.ice"}).out.find("\x1b[37;101mx"), std::string::npos);
  EXPECT_NE(RunAnsipage({"-m", "--colour", "-c", dir / "i.ans"}).out.find("\x1b[37;41;5mx"), std::string::npos);
  // The next file of the run is in the VGA colours again.
  WriteFile(dir / "q.ans", "\x1b[34mq");
  std::string html = RunAnsipage({"-m", "--html", "-c", dir / "p.xb", dir / "q.ans"}).out;
  EXPECT_NE(html.find("<span class=\"f0000aa b000000\">q</span>"), std::string::npos);
}

TEST(PackFormatsCommandLine, ALyingHeaderIsAReadingError) {
  ScopedTempDir dir;
  WriteFile(dir / "big.xb", XBinHeader(65535, 65535, 16, 4) + Bytes({0xC3, 'a', 7}));
  RunResult run = RunAnsipage({"-m", "-v", dir / "big.xb"});
  std::vector<std::string> rows = StatusRows(run.err);
  ASSERT_EQ(rows.size(), 2u) << run.err;
  EXPECT_EQ(rows[0].substr(0, 14), "Reading Error!");
  EXPECT_EQ(rows[1], std::string(16, ' ') + kClaimsTooMuch);
  EXPECT_FALSE(FileExists(dir / "big.xb.asc"));
  EXPECT_EQ(RunAnsipage({"-m", "--strict", dir / "big.xb"}).exitCode, 1);
}

// A BIN's width: its SAUCE record's (data type 5, twice the file type
// byte), else 160; --columns over both; iCE from the record.
TEST(PackFormatsCommandLine, BinaryTextWidthFromItsRecord) {
  ScopedTempDir dir;
  std::string record = "SAUCE00" + std::string(87, ' ') + Bytes({5, 2}) + std::string(9, '\0') + Bytes({1}) +
                       std::string(22, '\0');
  ASSERT_EQ(record.size(), 128u);
  std::string cells = Pairs("abcdef", 0xC7);
  WriteFile(dir / "w.bin", cells + "\x1a" + record);
  EXPECT_EQ(RunAnsipage({"-m", "-c", dir / "w.bin"}).out, "abcd\nef\n");
  EXPECT_EQ(RunAnsipage({"-m", "-c", "--columns", "3", dir / "w.bin"}).out, "abc\ndef\n");
  EXPECT_NE(RunAnsipage({"-m", "--colour", "-c", dir / "w.bin"}).out.find("\x1b[37;101mabcd"), std::string::npos);
  WriteFile(dir / "n.bin", cells);
  EXPECT_EQ(RunAnsipage({"-m", "-c", dir / "n.bin"}).out, "abcdef\n");
  EXPECT_NE(RunAnsipage({"-m", "--colour", "-c", dir / "n.bin"}).out.find("\x1b[37;41;5mabcdef"), std::string::npos);
  SauceFacts facts = ReadSauceFacts(reinterpret_cast<const unsigned char*>(record.data()), 128);
  EXPECT_EQ(facts.binaryColumns, 4);
  EXPECT_EQ(facts.columns, 0);
}


// Under -m a folder stands for the files of every kind the run reads, and
// so does each folder of a tree; other files get no status line.
TEST(PackFormatsCommandLine, AFolderStandsForEveryFormat) {
  ScopedTempDir dir;
  ASSERT_EQ(mkdir((dir / "pack").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "pack/sub").c_str(), 0755), 0);
  WriteFile(dir / "pack/a.ans", "a");
  WriteFile(dir / "pack/b.XB", XBinHeader(1, 1, 16, 0) + Pairs("b", 0x07));
  WriteFile(dir / "pack/README.TXT", "not art");
  WriteFile(dir / "pack/sub/c.pcb", "@X1Fc");
  RunResult flat = RunAnsipage({"-m", dir / "pack"});
  EXPECT_EQ(StatusRows(flat.err).size(), 2u) << flat.err;
  EXPECT_NE(flat.err.find("Files to convert " + dir.path + "/pack/*.*"), std::string::npos) << flat.err;
  RunResult tree = RunAnsipage({"-m", "-r", dir / "pack"});
  EXPECT_EQ(StatusRows(tree.err).size(), 3u) << tree.err;
  EXPECT_EQ(ReadFile(dir / "pack/sub/c.pcb.asc"), "c\n");
  EXPECT_EQ(ListDirectory(dir / "pack"),
            (std::vector<std::string>{"README.TXT", "a.ans", "a.asc", "b.XB", "b.XB.ASC", "sub"}));
  // Without -m a folder stands for its .ANS files alone.
  EXPECT_EQ(StatusRows(RunAnsipage({dir / "pack"}).err).size(), 1u);
}


// The program reads back the text of a random picture written in each
// format (the colours are compared cell by cell above, on the engine).
TEST(PackFormatsCommandLine, RandomPicturesComeBackThroughTheProgram) {
  std::mt19937 random(77);
  Picture p = RandomPicture(random, 37, 9, "abcxyz");
  Picture eighty = RandomPicture(random, 80, 9, "abcxyz");
  auto text = [](const Picture& q) {
    std::string rows;
    for (int row = 0; row < q.height; row++) {
      for (int column = 0; column < q.width; column++) rows += static_cast<char>(q.At(row, column).byte);
      rows += "\n";
    }
    return rows;
  };
  struct EndToEnd {
    const char* name;
    std::string bytes;
    const Picture& picture;
    std::vector<std::string> options;
  };
  const EndToEnd files[] = {
      {"p.bin", EncodeBin(p), p, {"--columns", "37"}},
      {"raw.xb", EncodeXBin(p, false), p, {}},
      {"packed.xb", EncodeXBin(p, true), p, {}},
      {"p.adf", Artworx(EncodeBin(eighty)), eighty, {}},
      {"p.idf", EncodeIceDraw(p), p, {}},
      {"p.tnd", EncodeTundra(p), p, {}},
      {"p.pcb", EncodePcBoard(p), p, {}},
      {"p.avt", EncodeAvatar(p), p, {}},
  };
  ScopedTempDir dir;
  for (const EndToEnd& f : files) {
    SCOPED_TRACE(f.name);
    WriteFile(dir / f.name, f.bytes);
    std::vector<std::string> args = {"-m", "-c"};
    args.insert(args.end(), f.options.begin(), f.options.end());
    args.push_back(dir / f.name);
    EXPECT_EQ(RunAnsipage(args).out, text(f.picture));
  }
}

}  // namespace
