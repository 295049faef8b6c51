#include "driver/colour_writers.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/attribute_page.h"
#include "engine/interpreter.h"
#include "engine/page.h"
#include "platform/glyphs.h"

namespace {

void Append(void* text, const unsigned char* bytes, int64_t count) {
  static_cast<std::string*>(text)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

// A fresh page in the console reading.
void FreshPage(Reading reading = Reading::kConsole) {
  SetPageRows(kDefaultPageRows);
  SetPageColumns(80);
  SetReading(reading);
  ResetPageBuffer();
  ResetAttributes();
}

// `text` drawn at `row`, `column` in the colours `ESC[` + `sgr` + `m` sets.
void Draw(int row, int column, const std::string& text, const std::string& sgr) {
  TakeColourSequence('m', reinterpret_cast<const unsigned char*>(sgr.data()), static_cast<int>(sgr.size()));
  std::memcpy(PageRow(row).bytes + column - 1, text.data(), text.size());
  PaintCells(row, column, column + static_cast<int>(text.size()) - 1);
}

std::string ColourText(bool ice) {
  std::string out;
  WriteColourText({Append, &out}, {Append, &out}, ice);
  return out;
}

std::string PlainText() {
  std::string out;
  WritePage({Append, &out});
  return out;
}

std::string WithoutSgr(const std::string& text) { return std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), ""); }

class ColourWritersTest : public testing::Test {
 protected:
  void TearDown() override { FreshPage(); }
};

TEST_F(ColourWritersTest, SgrText) {
  struct Case {
    const char* name;
    Reading reading;
    void (*draw)();
    bool ice;
    std::string expected;
  };
  const Case kCases[] = {
      {"one run: every row starts from the default", Reading::kConsole, [] { Draw(1, 1, "AB", "31;44"); }, false,
       "\x1b[31;44mAB\x1b[0m\r\n"},
      {"changes only what changes", Reading::kConsole,
       [] {
         Draw(1, 1, "A", "1;33;41");
         Draw(1, 2, "B", "44");
         Draw(1, 3, "C", "0");
       },
       false, "\x1b[93;41mA\x1b[44mB\x1b[37;40mC\x1b[0m\r\n"},
      {"blink on and off", Reading::kConsole,
       [] {
         Draw(1, 1, "A", "5;32");
         Draw(1, 2, "B", "0;32");
       },
       false, "\x1b[32;40;5mA\x1b[25mB\x1b[0m\r\n"},
      {"blink under iCE is a bright background", Reading::kConsole, [] { Draw(1, 1, "A", "5;32;41"); }, true,
       "\x1b[32;101mA\x1b[0m\r\n"},
      {"empty and blank rows carry nothing; trailing blanks go", Reading::kConsole,
       [] {
         Draw(1, 5, "   ", "44");
         Draw(3, 1, "X  ", "45");
       },
       false, "\r\n\r\n\x1b[37;45mX\x1b[0m\r\n"},
      {"a cleared page keeps its form feed", Reading::kConsole,
       [] {
         PageBuffer.ClearSeen = true;
         Draw(1, 1, "A", "0");
       },
       false, "\f\x1b[37;40mA\x1b[0m\r\n"},
      {"modern colours", Reading::kModern,
       [] {
         Draw(1, 1, "A", "38;2;1;2;3;48;5;200");
         Draw(1, 2, "B", "0;103");
         Draw(1, 3, "C", "0;7;31");
         Draw(1, 4, "D", "0;48;5;99;8");
       },
       false, "\x1b[38;2;1;2;3;48;5;200mA\x1b[37;103mB\x1b[30;41mC\x1b[38;5;99;48;5;99mD\x1b[0m\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FreshPage(c.reading);
    c.draw();
    std::string plain = PlainText();
    std::string coloured = ColourText(c.ice);
    EXPECT_EQ(coloured, c.expected);
    EXPECT_EQ(WithoutSgr(coloured), plain);
  }
}

// The row bytes and the sequences reach their own sinks, in order: the text
// sink alone holds the plain page.
TEST_F(ColourWritersTest, SequencesGoToTheirOwnSink) {
  FreshPage();
  Draw(2, 1, "\x1b\x02", "1;31");
  std::string text;
  std::string sequences;
  WriteColourText({Append, &text}, {Append, &sequences}, false);
  EXPECT_EQ(text, "\r\n\x1b\x02\r\n");
  EXPECT_EQ(sequences, "\x1b[91;40m\x1b[0m");
}

// The text of the document, as a browser shows it: one line end right after
// <pre> dropped, tags removed, entities read.
std::string DocumentText(const std::string& html) {
  size_t start = html.find("<pre>") + 5;
  if (html[start] == '\n') start++;
  std::string body = html.substr(start, html.find("</pre>") - start);
  body = std::regex_replace(body, std::regex("<[^>]*>"), "");
  body = std::regex_replace(body, std::regex("&lt;"), "<");
  body = std::regex_replace(body, std::regex("&gt;"), ">");
  return std::regex_replace(body, std::regex("&amp;"), "&");
}

// The page as -u writes it with LF line ends, without the form feed.
std::string Utf8Page() {
  std::string out;
  for (char c : PlainText()) {
    if (c == '\r' || c == '\f') continue;
    if (c == '\n') {
      out += c;
      continue;
    }
    char glyph[kMaxGlyphBytes];
    out.append(glyph, static_cast<size_t>(AppendGlyph(static_cast<unsigned char>(c), glyph)));
  }
  return out;
}

std::string Html(const std::string& title = "ONE.ANS", bool ice = false) {
  std::string out;
  WriteHtmlPage({Append, &out}, title, ice);
  return out;
}

// Drops trailing blanks from every line.
std::string TrimLines(const std::string& text) { return std::regex_replace(text, std::regex(" +\n"), "\n"); }

TEST_F(ColourWritersTest, HtmlTextIsTheUtf8Page) {
  FreshPage();
  PageBuffer.ClearSeen = true;
  Draw(2, 1, "a<b>&c \x02\x1b\xdb\x00", "1;33;44");
  Draw(2, 78, "edge", "5;31");  // the text goes past column 80
  Draw(4, 1, "\xb0\xb1\xb2", "0");
  std::string html = Html();
  EXPECT_EQ(TrimLines(DocumentText(html)), TrimLines(Utf8Page()));
  EXPECT_EQ(html.find('\f'), std::string::npos);
}

TEST_F(ColourWritersTest, HtmlRowsAndCellsThatShowColours) {
  FreshPage();
  Draw(1, 1, "A", "0");
  Draw(1, 70, "     ", "44");   // coloured blanks past the text: shown
  Draw(1, 90, "     ", "41");   // beyond the page's width: not
  Draw(5, 1, " ", "45");        // the last row with colour, and no character
  Draw(7, 1, " ", "0;5");       // blink on black shows nothing without iCE
  std::string text = DocumentText(Html());
  EXPECT_EQ(text, "A" + std::string(73, ' ') + "\n\n\n\n \n");
  // Under iCE the blinking blank is a grey background: row 7 is shown.
  EXPECT_EQ(DocumentText(Html("ONE.ANS", true)), text + "\n \n");
}

TEST_F(ColourWritersTest, HtmlDocument) {
  FreshPage();
  Draw(1, 1, "AB", "5;31;44");
  Draw(1, 3, "C", "0");
  std::string html = Html("<&>\x1b\"'.ANS");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n"));
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("<title>&lt;&amp;&gt;\u2190\"'.ANS</title>"), std::string::npos);
  EXPECT_NE(html.find("'Px IBM VGA8'"), std::string::npos);
  EXPECT_NE(html.find("pre{margin:0;width:640px;"), std::string::npos);
  EXPECT_NE(html.find("<span class=\"faa0000 b0000aa k\">AB</span><span class=\"faaaaaa b000000\">C</span>\n"),
            std::string::npos);
  for (const char* rule : {".faa0000{color:#aa0000}", ".b0000aa{background:#0000aa}", ".faaaaaa{color:#aaaaaa}",
                           "@media (prefers-reduced-motion:reduce){.k{animation:none}}"}) {
    EXPECT_NE(html.find(rule), std::string::npos) << rule;
  }
  // Self-contained: nothing is fetched.
  for (const char* link : {"http", "//", "url(", "@import", "src="}) EXPECT_EQ(html.find(link), std::string::npos) << link;
  SetPageColumns(132);
  EXPECT_NE(Html().find("pre{margin:0;width:1056px;"), std::string::npos);
}

// A page of 6,000 rows of 80 cells, each in a 24-bit colour of its own:
// every colour gets its class once, in order, and the page is written in
// time in proportion to its cells (a generous bound: it takes some 50 ms,
// 0.4 s with AddressSanitizer, and a class table sorted again after every
// row took eleven seconds).
TEST_F(ColourWritersTest, AClassForEachOfManyColoursInTimeLinearInThePage) {
  FreshPage(Reading::kModern);
  constexpr int kRows = 6000;
  SetPageRows(kMaxPageRows);
  char cell[32];
  for (int n = 0; n < kRows * 80; n++) {
    snprintf(cell, sizeof cell, "%d;%d;%d", n >> 16 & 255, n >> 8 & 255, n & 255);
    Draw(1 + n / 80, 1 + n % 80, "#", std::string("38;2;") + cell);
  }
  std::string out;
  auto start = std::chrono::steady_clock::now();
  WriteHtmlPage({Append, &out}, "MANY.ANS", false);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 4.0) << "the page took " << seconds << " s";
  std::cout << "the page took " << seconds << " s\n";
  size_t at = out.find(".f000000{color:#000000}\n");
  ASSERT_NE(at, std::string::npos);
  for (int n = 0; n < kRows * 80; n++) {
    snprintf(cell, sizeof cell, ".f%06x{color:#%06x}\n", n, n);
    ASSERT_EQ(out.compare(at, std::strlen(cell), cell), 0) << n;
    at += std::strlen(cell);
  }
  EXPECT_EQ(out.compare(at, 28, ".b000000{background:#000000}"), 0);
}

}  // namespace

// The SGR text read back: for colours at the edges of each range (the eight
// and the sixteen colours, the 6 x 6 x 6 cube, the grey ramp, 24-bit), the
// SGR the writer puts before a cell, read as a terminal reads it (the modern
// reading's NextColours from the default), shows the cell as the page does.
TEST_F(ColourWritersTest, SgrTextReadsBackAsThePage) {
  const std::vector<std::string> colours = {
      "38;5;7", "38;5;8", "38;5;15", "38;5;16", "38;5;231", "38;5;232", "38;5;255",
      "48;5;7", "48;5;8", "48;5;15", "48;5;16", "48;5;231", "48;5;232", "48;5;255",
      "38;2;1;2;3", "48;2;255;254;0", "38;2;0;0;0", "1;5;33;44", "7;31;42", "8;35", "90;107",
  };
  for (bool ice : {false, true}) {
    for (const std::string& sgr : colours) {
      SCOPED_TRACE(sgr + (ice ? ", iCE" : ""));
      FreshPage(Reading::kModern);
      Draw(1, 1, "X", sgr);
      ShownColours page = ShowColours(CellAt(1, 1), ice);
      std::string text = ColourText(ice);
      ASSERT_TRUE(text.starts_with("\x1b[")) << text;
      std::string parameters = text.substr(2, text.find('m') - 2);
      CellColours read = NextColours(kStartColours, 'm', parameters, Reading::kModern);
      ShownColours terminal = ShowColours(read, false);
      EXPECT_EQ(ColourRgb(terminal.foreground), ColourRgb(page.foreground)) << parameters;
      EXPECT_EQ(ColourRgb(terminal.background), ColourRgb(page.background)) << parameters;
      EXPECT_EQ(terminal.blink, page.blink) << parameters;
    }
  }
}
