// Writes pages of known colours for the browser and terminal checks: for
// each page NAME, NAME.htm (the HTML writer), NAME.txt (the SGR writer, in
// UTF-8 with LF line ends) and NAME.cells, what the attribute page says of
// every cell: a first line "COLUMNS ROWS", then one line per cell
// "ROW COLUMN GLYPH FOREGROUND BACKGROUND BLINK" (GLYPH 1 for a left half
// block, 0 for a blank, 2 for any other character; colours as rrggbb; BLINK 0 or 1). The pages are laid
// out cell by cell on the text and attribute pages, each cell's colours set
// by the colour rules from its sequences.
//
//   colour_pages DIR

#include <cstdio>
#include <string>
#include <vector>

#include "driver/colour_writers.h"
#include "engine/attribute_page.h"
#include "engine/colours.h"
#include "engine/interpreter.h"
#include "engine/page.h"
#include "platform/glyphs.h"

namespace {

constexpr unsigned char kHalfBlock = 0xDD;  // left half foreground, right half background
constexpr int kColumns = 80;               // every page's width

void Append(void* text, const unsigned char* bytes, int64_t count) {
  static_cast<std::string*>(text)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

// The text sink of -u --lf: glyphs in UTF-8, no CR.
void AppendUtf8(void* text, const unsigned char* bytes, int64_t count) {
  std::string& out = *static_cast<std::string*>(text);
  for (int64_t i = 0; i < count; i++) {
    if (bytes[i] == '\r') continue;
    if (bytes[i] == '\n') {
      out += '\n';
      continue;
    }
    char glyph[kMaxGlyphBytes];
    out.append(glyph, static_cast<size_t>(AppendGlyph(bytes[i], glyph)));
  }
}

// Writes `bytes` to a new file at `path`.
void Save(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A fresh page of `rows` rows and 80 columns under `reading`.
void StartPage(Reading reading, int rows) {
  SetReading(reading);
  SetPageRows(rows);
  SetPageColumns(kColumns);
  ResetPageBuffer();
  ResetAttributes();
}

// Each of `sequences` ("[...m" or "[...t", as they follow the escape byte)
// applied in turn.
void Apply(const std::vector<std::string>& sequences) {
  for (const std::string& s : sequences) {
    TakeColourSequence(static_cast<unsigned char>(s.back()), reinterpret_cast<const unsigned char*>(s.data()) + 1,
                       static_cast<int>(s.size()) - 2);
  }
}

// `glyph` at `row`, `column` in the current attribute.
void Put(int row, int column, unsigned char glyph) {
  PageRow(row).bytes[column - 1] = glyph;
  PaintCells(row, column, column);
}

// A half block in the colours `sequences` set from a fresh attribute; cells
// fill the page row by row from `next`.
void Sample(int& next, const std::vector<std::string>& sequences) {
  Apply({"[0m"});
  Apply(sequences);
  Put(1 + next / kColumns, 1 + next % kColumns, kHalfBlock);
  next++;
}

// "rrggbb".
std::string Hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", rgb);
  return text;
}

// Writes the page as NAME.htm, NAME.txt and NAME.cells into `directory`.
void WritePage(const std::string& directory, const std::string& name, bool ice, const std::string& title) {
  std::string html;
  WriteHtmlPage({Append, &html}, title, ice);
  std::string text;
  WriteColourText({AppendUtf8, &text}, {Append, &text}, ice);
  std::string cells = std::to_string(kColumns) + " " + std::to_string(PageHeight) + "\n";
  for (int r = 1; r <= PageHeight; r++) {
    const ShortText& row = PageRow(r);
    for (int c = 1; c <= kColumns; c++) {
      ShownColours shown = ShowColours(CellAt(r, c), ice);
      unsigned char byte = c <= row.length ? row.bytes[c - 1] : ' ';
      const char* glyph = byte == kHalfBlock ? "1 " : byte == ' ' ? "0 " : "2 ";
      cells += std::to_string(r) + " " + std::to_string(c) + " " + glyph +
               Hex(ColourRgb(shown.foreground)) + " " + Hex(ColourRgb(shown.background)) + (shown.blink ? " 1\n" : " 0\n");
    }
  }
  Save(directory + "/" + name + ".htm", html);
  Save(directory + "/" + name + ".txt", text);
  Save(directory + "/" + name + ".cells", cells);
}

// Every SGR number from 0 to 109 on two starting attributes (one of them
// blinking).
void EveryNumber(int& next) {
  for (const char* start : {"[1;33;44m", "[5;35;42m"}) {
    for (int n = 0; n < 110; n++) Sample(next, {start, "[" + std::to_string(n) + "m"});
  }
}

// Every attribute byte, set by 1, 5, 30-37 and 40-47.
void EveryByte(int& next) {
  for (int attribute = 0; attribute < 256; attribute++) {
    std::string sequence = "[";
    if (attribute & kIntensityBit) sequence += "1;";
    if (attribute & kBlinkBit) sequence += "5;";
    sequence += std::to_string(30 + PcColourOfAnsi(attribute & 7)) + ";" +
                std::to_string(40 + PcColourOfAnsi(attribute >> 4 & 7)) + "m";
    Sample(next, {sequence});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: colour_pages DIR\n");
    return 64;
  }
  std::string directory = argv[1];
  int next = 0;

  StartPage(Reading::kConsole, 6);
  EveryNumber(next);
  WritePage(directory, "console-numbers", false, "CONSOLE.ANS");

  StartPage(Reading::kModern, 6);
  next = 0;
  EveryNumber(next);
  for (const char* s : {"[7m", "[8m", "[7;8m", "[7;27m", "[8;28m", "[1;31;44;7m", "[5;7m", "[38;2;200;100;0;7m"}) {
    Sample(next, {"[1;31;44m", s});
  }
  WritePage(directory, "modern-numbers", false, "MODERN.ANS");

  StartPage(Reading::kConsole, 4);
  next = 0;
  EveryByte(next);
  WritePage(directory, "blink", false, "BLINK.ANS");
  WritePage(directory, "ice", true, "ICE.ANS");

  // 256 colours both ways, then 24-bit colours from m and from t.
  StartPage(Reading::kModern, 6);
  next = 0;
  for (int i = 0; i < 256; i++) {
    Sample(next, {"[38;5;" + std::to_string(i) + ";48;5;" + std::to_string(255 - i) + "m"});
  }
  for (int k = 0; k < 64; k++) {
    std::string a = std::to_string(k * 4), b = std::to_string(255 - k * 4), c = std::to_string(k * 3 + 7);
    if (k % 2 == 0) {
      Sample(next, {"[38;2;" + a + ";" + b + ";" + c + ";48;2;" + c + ";" + a + ";" + b + "m"});
    } else {
      Sample(next, {"[1;" + a + ";" + b + ";" + c + "t", "[0;" + b + ";" + c + ";" + a + "t"});
    }
  }
  WritePage(directory, "truecolour", false, "TRUE.ANS");

  // Erase and scroll under coloured backgrounds; a half block ends each row
  // so that its blanks are text too.
  StartPage(Reading::kConsole, 6);
  Apply({"[0;44m"});
  ClearAttributes();
  Apply({"[0;33;41m"});
  Put(3, 1, kHalfBlock);
  Apply({"[0;45m"});
  PaintCells(4, 10, kColumns);  // an erase to the end of the row
  for (const char* colour : {"[0;46m", "[0;1;32;42m"}) {
    Apply({colour});
    ScrollUp();
    ScrollAttributes();
  }
  Apply({"[0;36m"});
  for (int r = 1; r <= 6; r++) Put(r, kColumns, kHalfBlock);
  WritePage(directory, "erase", false, "ERASE.ANS");

  // Every byte a page row can hold, for the text a reader copies, after an
  // empty row.
  StartPage(Reading::kConsole, 6);
  Apply({"[0;1;37;44m"});
  next = kColumns;
  for (int byte = 0; byte < 256; byte++) {
    if (byte == '\n' || byte == '\f' || byte == '\r') continue;
    Put(1 + next / kColumns, 1 + next % kColumns, static_cast<unsigned char>(byte));
    next++;
  }
  WritePage(directory, "title", false, "<&>.ANS");
  return 0;
}
