// Writes pages of known colours for the browser and terminal checks: for
// each page NAME, NAME.htm (the HTML writer), NAME.txt (the SGR writer, in
// UTF-8 with LF line ends) and NAME.cells, what the attribute page says of
// every cell: a first line "COLUMNS ROWS", then one line per cell
// "ROW COLUMN GLYPH FOREGROUND BACKGROUND BLINK" (GLYPH 1 for a left half
// block, 0 for a blank, 2 for any other character; colours as rrggbb; BLINK
// 0 or 1). Each page is a screen file made here, played by the interpreter
// with the colour page kept.
//
//   colour_pages DIR

#include <algorithm>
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

// A screen of 80 columns and `rows` rows, played under `reading`.
struct Screen {
  Reading reading;
  int rows;
  std::string bytes;
};

int64_t ReadScreen(void* context, unsigned char* buffer, int64_t capacity) {
  std::string& rest = *static_cast<std::string*>(context);
  size_t take = std::min(rest.size(), static_cast<size_t>(capacity));
  std::copy_n(rest.data(), take, buffer);
  rest.erase(0, take);
  return static_cast<int64_t>(take);
}

// Plays `screen` as one file, the colour page kept.
void Play(const Screen& screen) {
  SetColourPage(true);
  SetReading(screen.reading);
  SetPageRows(screen.rows);
  SetPageColumns(kColumns);
  std::string rest = screen.bytes;
  AnsiInterpreter({ReadScreen, &rest}, static_cast<int64_t>(rest.size()));
}

// A half block in the colours `sequences` set from a fresh attribute (each
// written after an escape byte); the cells fill the page row by row.
void Sample(Screen& screen, const std::vector<std::string>& sequences) {
  screen.bytes += "\x1b[0m";
  for (const std::string& sequence : sequences) screen.bytes += "\x1b" + sequence;
  screen.bytes += static_cast<char>(kHalfBlock);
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
void EveryNumber(Screen& screen) {
  for (const char* start : {"[1;33;44m", "[5;35;42m"}) {
    for (int n = 0; n < 110; n++) Sample(screen, {start, "[" + std::to_string(n) + "m"});
  }
}

// Every attribute byte, set by 1, 5, 30-37 and 40-47.
void EveryByte(Screen& screen) {
  static const int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour to ANSI colour
  for (int attribute = 0; attribute < 256; attribute++) {
    std::string sequence = "[";
    if (attribute & kIntensityBit) sequence += "1;";
    if (attribute & kBlinkBit) sequence += "5;";
    sequence += std::to_string(30 + kAnsiOfPc[attribute & 7]) + ";" + std::to_string(40 + kAnsiOfPc[attribute >> 4 & 7]) +
                "m";
    Sample(screen, {sequence});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: colour_pages DIR\n");
    return 64;
  }
  std::string directory = argv[1];

  Screen console{Reading::kConsole, 6, ""};
  EveryNumber(console);
  Play(console);
  WritePage(directory, "console-numbers", false, "CONSOLE.ANS");

  Screen modern{Reading::kModern, 6, ""};
  EveryNumber(modern);
  for (const char* s : {"[7m", "[8m", "[7;8m", "[7;27m", "[8;28m", "[1;31;44;7m", "[5;7m", "[38;2;200;100;0;7m"}) {
    Sample(modern, {"[1;31;44m", s});
  }
  Play(modern);
  WritePage(directory, "modern-numbers", false, "MODERN.ANS");

  Screen bytes{Reading::kConsole, 4, ""};
  EveryByte(bytes);
  Play(bytes);
  WritePage(directory, "blink", false, "BLINK.ANS");
  WritePage(directory, "ice", true, "ICE.ANS");

  // 256 colours both ways, then 24-bit colours from m and from t.
  Screen colours{Reading::kModern, 6, ""};
  for (int i = 0; i < 256; i++) {
    Sample(colours, {"[38;5;" + std::to_string(i) + ";48;5;" + std::to_string(255 - i) + "m"});
  }
  for (int k = 0; k < 64; k++) {
    std::string a = std::to_string(k * 4), b = std::to_string(255 - k * 4), c = std::to_string(k * 3 + 7);
    if (k % 2 == 0) {
      Sample(colours, {"[38;2;" + a + ";" + b + ";" + c + ";48;2;" + c + ";" + a + ";" + b + "m"});
    } else {
      Sample(colours, {"[1;" + a + ";" + b + ";" + c + "t", "[0;" + b + ";" + c + ";" + a + "t"});
    }
  }
  Play(colours);
  WritePage(directory, "truecolour", false, "TRUE.ANS");

  // Erase and scroll under coloured backgrounds: the page erased in blue, a
  // row erased from column 10 in magenta, two rows scrolled in (cyan, then
  // green); a half block ends each row so that its blanks are text too.
  Screen erase{Reading::kModern, 6,
               "\x1b[0;44m\x1b[2J\x1b[3;1H\x1b[0;33;41m\xdd\x1b[4;10H\x1b[0;45m\x1b[K"
               "\x1b[6;1H\x1b[0;46m\n\x1b[0;1;32;42m\n\x1b[0;36m"};
  for (int r = 1; r <= 6; r++) erase.bytes += "\x1b[" + std::to_string(r) + ";80H\xdd";
  Play(erase);
  WritePage(directory, "erase", false, "ERASE.ANS");

  // Every byte that prints under the console reading, for the text a reader
  // copies, after an empty row.
  Screen every{Reading::kConsole, 6, "\r\n\x1b[0;1;37;44m"};
  for (int byte = 0; byte < 256; byte++) {
    if (byte != '\n' && byte != '\f' && byte != '\r' && byte != 0x1b) every.bytes += static_cast<char>(byte);
  }
  Play(every);
  WritePage(directory, "title", false, "<&>.ANS");
  return 0;
}
