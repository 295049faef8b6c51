// Both writers walk the trimmed text page row by row and cut each row into
// runs of cells shown alike (ShowColours), so the characters they write are
// the plain page's and only the marks between runs differ.

#include "driver/colour_writers.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/attribute_page.h"
#include "engine/colours.h"
#include "engine/page.h"
#include "platform/glyphs.h"

namespace {

// Output is gathered and handed on in pieces of about this size.
constexpr size_t kFlushSize = 1 << 16;

// A row's work done before anything is written: the sink may act on a stop.
void Pause(ByteSink sink) {
  if (sink.pause != nullptr) sink.pause(sink.context);
}

// Hands `pending` to `sink` and empties it.
void Flush(ByteSink sink, std::string& pending) {
  sink.write(sink.context, reinterpret_cast<const unsigned char*>(pending.data()), static_cast<int64_t>(pending.size()));
  pending.clear();
}

// --- SGR text ---

// Whether two cells look alike, so that one run holds both.
bool operator==(const ShownColours& a, const ShownColours& b) {
  return a.foreground == b.foreground && a.background == b.background && a.blink == b.blink;
}

// Appends the SGR number(s) of `colour` as a foreground (30) or background
// (40): the sixteen colours as 30 to 37 and 90 to 97 (40 to 47, 100 to
// 107), others as 38;5;N or 38;2;R;G;B (48;...).
void AppendColourNumbers(std::string& out, uint32_t colour, int base) {
  uint32_t value = colour & 0xFFFFFF;
  if ((colour & kColourKind) == kRgbColour) {
    out += std::to_string(base + 8) + ";2;" + std::to_string(value >> 16) + ";" + std::to_string(value >> 8 & 0xFF) +
           ";" + std::to_string(value & 0xFF);
  } else if (value < 8) {
    out += std::to_string(base + static_cast<int>(value));
  } else if (value < 16) {
    out += std::to_string(base + 60 + static_cast<int>(value) - 8);
  } else {
    out += std::to_string(base + 8) + ";5;" + std::to_string(value);
  }
}

// The SGR sequence that turns `from` into `to`; with `fresh`, one that sets
// all of `to` from a terminal's default.
std::string Sgr(const ShownColours& from, const ShownColours& to, bool fresh) {
  std::string out = "\x1b[";
  size_t start = out.size();
  auto separate = [&] {
    if (out.size() > start) out += ';';
  };
  if (fresh || to.foreground != from.foreground) {
    separate();
    AppendColourNumbers(out, to.foreground, 30);
  }
  if (fresh || to.background != from.background) {
    separate();
    AppendColourNumbers(out, to.background, 40);
  }
  if ((fresh && to.blink) || (!fresh && to.blink != from.blink)) {
    separate();
    out += to.blink ? "5" : "25";
  }
  return out + "m";
}

// --- HTML ---

// Appends `byte` as its glyph, escaped for HTML text.
void AppendHtmlGlyph(std::string& out, unsigned char byte) {
  switch (byte) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    default: {
      char glyph[kMaxGlyphBytes];
      out.append(glyph, static_cast<size_t>(AppendGlyph(byte, glyph)));
    }
  }
}

// "#rrggbb".
std::string Hex(uint32_t rgb) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (int shift = 20; shift >= 0; shift -= 4) out += kDigits[rgb >> shift & 15];
  return out;
}

// The text of row `row`: beyond the rows in use, an empty one.
const ShortText& RowText(int row) {
  static const ShortText kEmpty;
  return row <= PageBuffer.rowsInUse ? PageRow(row) : kEmpty;
}

// How many cells of `row` (text trimmed) the HTML page shows: its text, and
// up to the page's width every cell with a coloured background.
int ShownCells(int row, bool ice) {
  int cells = RowText(row).length;
  for (int c = std::min(PageColumns, kAttributeColumns); c > cells; c--) {
    if (ColourRgb(ShowColours(CellAt(row, c), ice).background) != 0) return c;
  }
  return cells;
}

// The cell's glyph byte: beyond the text's end, a blank.
unsigned char CellByte(const ShortText& text, int column) {
  return column <= text.length ? text.bytes[column - 1] : ' ';
}

// The page's style: cells of 8 x 16 pixels in the PC's font, `columns`
// wide; blinking text (class k) off half of a period of 32 frames at 70 Hz,
// as on a VGA screen, and steady for a reader who asks for less motion.
std::string PageStyle(int columns) {
  return "html,body{margin:0;background:#000}\n"
         "pre{margin:0;width:" + std::to_string(columns * 8) +
         "px;font:16px/16px 'Px IBM VGA8','Px437 IBM VGA8','Perfect DOS VGA 437','DejaVu Sans Mono',monospace;"
         "color:#aaa;background:#000}\n"
         "pre span{display:inline-block;height:16px;vertical-align:top}\n"
         ".k{animation:k .457s step-end infinite}\n"
         "@keyframes k{50%{color:transparent}}\n"
         "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n";
}

// One row of the SGR text: runs of cells shown alike, each after the SGR
// that changes to its colours, and ESC[0m after a row that holds any.
struct SgrRows {
  ByteSink text, sequences;
  bool ice;
};

void WriteSgrRow(void* context, int r, const ShortText& row) {
  const SgrRows& rows = *static_cast<const SgrRows*>(context);
  ShownColours shown{};
  for (int start = 1; start <= row.length;) {
    ShownColours run = ShowColours(CellAt(r, start), rows.ice);
    int end = start;
    while (end < row.length && ShowColours(CellAt(r, end + 1), rows.ice) == run) end++;
    std::string sgr = Sgr(shown, run, start == 1);
    rows.sequences.write(rows.sequences.context, reinterpret_cast<const unsigned char*>(sgr.data()),
                         static_cast<int64_t>(sgr.size()));
    rows.text.write(rows.text.context, row.bytes + start - 1, end - start + 1);
    shown = run;
    start = end + 1;
  }
  if (row.length > 0) {
    static const unsigned char kReset[] = "\x1b[0m";
    rows.sequences.write(rows.sequences.context, kReset, sizeof kReset - 1);
  }
}

}  // namespace

void WriteColourText(ByteSink text, ByteSink sequences, bool ice) {
  SgrRows rows{text, sequences, ice};
  WriteRows(text, {WriteSgrRow, &rows});
}

int ShownPageRows(bool ice, std::vector<int>& cells, ByteSink output) {
  TrimRows();
  // The rows past those in use on both pages are alike: blank, in the last
  // erase's colours.
  int drawn = std::max(PageBuffer.rowsInUse, AttributeRowsInUse());
  int alike = drawn < PageHeight ? ShownCells(PageHeight, ice) : 0;
  int last = alike > 0 ? PageHeight : 0;
  cells.assign(static_cast<size_t>(PageHeight) + 1, alike);
  for (int r = drawn; r >= 1; r--) {
    Pause(output);
    cells[static_cast<size_t>(r)] = ShownCells(r, ice);
    if (last == 0 && cells[static_cast<size_t>(r)] > 0) last = r;
  }
  return std::min(last, ColourPageRows());
}

unsigned char ColourPageByte(int row, int column) { return CellByte(RowText(row), column); }

void WriteHtmlPage(ByteSink output, std::string_view title, bool ice) {
  std::vector<int> cells;
  const int last = ShownPageRows(ice, cells, output);
  // A class for each colour the page shows: each row's colours once, then
  // the page's sorted once, so that the table costs the page's cells
  // whatever the number of colours.
  std::vector<uint32_t> foregrounds;
  std::vector<uint32_t> backgrounds;
  auto keepOnce = [](std::vector<uint32_t>& list, size_t from) {
    std::sort(list.begin() + static_cast<std::ptrdiff_t>(from), list.end());
    list.erase(std::unique(list.begin() + static_cast<std::ptrdiff_t>(from), list.end()), list.end());
  };
  for (int r = 1; r <= last; r++) {
    Pause(output);
    size_t rowForegrounds = foregrounds.size();
    size_t rowBackgrounds = backgrounds.size();
    for (int c = 1; c <= cells[static_cast<size_t>(r)]; c++) {
      ShownColours shown = ShowColours(CellAt(r, c), ice);
      foregrounds.push_back(ColourRgb(shown.foreground));
      backgrounds.push_back(ColourRgb(shown.background));
    }
    keepOnce(foregrounds, rowForegrounds);
    keepOnce(backgrounds, rowBackgrounds);
  }
  keepOnce(foregrounds, 0);
  keepOnce(backgrounds, 0);
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  for (char c : title) AppendHtmlGlyph(out, static_cast<unsigned char>(c));
  out += "</title>\n<style>\n";
  out += PageStyle(PageColumns);
  for (uint32_t rgb : foregrounds) {
    out += ".f" + Hex(rgb).substr(1) + "{color:" + Hex(rgb) + "}\n";
    if (out.size() >= kFlushSize) Flush(output, out);
  }
  for (uint32_t rgb : backgrounds) {
    out += ".b" + Hex(rgb).substr(1) + "{background:" + Hex(rgb) + "}\n";
    if (out.size() >= kFlushSize) Flush(output, out);
  }
  // The parser drops one line end right after <pre>: this one, so that an
  // empty first row stays.
  out += "</style>\n</head>\n<body><pre>\n";
  // The colour page's rows, each to its last shown cell, joined by LF: not
  // the text's rows that WriteRows walks (see page.h).
  for (int r = 1; r <= last; r++) {
    const ShortText& row = RowText(r);
    int width = cells[static_cast<size_t>(r)];
    for (int start = 1; start <= width;) {
      ShownColours run = ShowColours(CellAt(r, start), ice);
      int end = start;
      while (end < width && ShowColours(CellAt(r, end + 1), ice) == run) end++;
      out += "<span class=\"f" + Hex(ColourRgb(run.foreground)).substr(1) + " b" +
             Hex(ColourRgb(run.background)).substr(1) + (run.blink ? " k" : "") + "\">";
      for (int c = start; c <= end; c++) AppendHtmlGlyph(out, CellByte(row, c));
      out += "</span>";
      start = end + 1;
    }
    out += '\n';
    if (out.size() >= kFlushSize) Flush(output, out);
  }
  out += "</pre></body>\n</html>\n";
  Flush(output, out);
}
