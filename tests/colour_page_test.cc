// The colour page played by the engine: the same characters as the plain
// page, whatever the reading, the input's cuts and the colours, and the
// colours the rules give.

#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "driver/colour_writers.h"
#include "engine/attribute_page.h"
#include "engine/interpreter.h"
#include "engine/page.h"
#include "platform/glyphs.h"
#include "test_support.h"

namespace {

void Append(void* text, const unsigned char* bytes, int64_t count) {
  static_cast<std::string*>(text)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}


struct Settings {
  Reading reading = Reading::kConsole;
  int rows = 61;
  int columns = 80;
};

void Apply(const Settings& settings) {
  SetReading(settings.reading);
  SetPageColumns(settings.columns);
  SetPageRows(settings.rows);
}

class ColourPageTest : public testing::Test {
 protected:
  void TearDown() override {
    SetColourPage(false);
    Apply({});
  }
};

// What one file gives: the plain page, and with colours kept the SGR
// writer's text, its whole output and the HTML page.
struct Pages {
  std::string plain;
  std::string colourText;
  std::string colour;
  std::string html;
};

// Appends to both strings of a pair.
void AppendBoth(void* pair, const unsigned char* bytes, int64_t count) {
  auto* strings = static_cast<std::pair<std::string*, std::string*>*>(pair);
  Append(strings->first, bytes, count);
  Append(strings->second, bytes, count);
}

Pages PlayAll(const std::string& file, const Settings& settings, size_t blockLimit, bool ice = false) {
  Pages pages;
  Apply(settings);
  SetColourPage(false);
  PlayBytes(file, blockLimit);
  WritePage({Append, &pages.plain});
  Apply(settings);
  SetColourPage(true);
  PlayBytes(file, blockLimit);
  std::pair<std::string*, std::string*> text{&pages.colourText, &pages.colour};
  WriteColourText({AppendBoth, &text}, {Append, &pages.colour}, ice);
  WriteHtmlPage({Append, &pages.html}, "T.ANS", ice);
  SetColourPage(false);
  return pages;
}

// Drops trailing blanks from every line, and the empty lines at the end (the
// HTML page shows coloured blank rows there).
std::string Trimmed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    out += c;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out.empty() ? out : out + "\n";
}

// The text of an HTML page as a browser reads it (tags dropped, the three
// entities read), trimmed.
std::string HtmlText(const std::string& html) {
  size_t start = html.find("<pre>\n") + 6;
  std::string text;
  for (size_t at = start; at < html.size() && html.compare(at, 6, "</pre>") != 0; at++) {
    if (html[at] == '<') {
      at = html.find('>', at);
    } else if (html[at] == '&') {
      size_t end = html.find(';', at);
      std::string entity = html.substr(at, end - at + 1);
      text += entity == "&lt;" ? '<' : entity == "&gt;" ? '>' : '&';
      at = end;
    } else {
      text += html[at];
    }
  }
  return Trimmed(text);
}

// The plain page as -u --lf writes it, without the console reading's form
// feed before the rows, trimmed.
std::string Utf8Text(const std::string& plain, Reading reading) {
  std::string out;
  bool mark = reading == Reading::kConsole && plain.starts_with('\f');
  for (char c : plain.substr(mark ? 1 : 0)) {
    if (c == '\r') continue;
    if (c == '\n') {
      out += c;
      continue;
    }
    char glyph[kMaxGlyphBytes];
    out.append(glyph, static_cast<size_t>(AppendGlyph(static_cast<unsigned char>(c), glyph)));
  }
  return Trimmed(out);
}

void ExpectSameCharacters(const std::string& file, const Settings& settings) {
  Pages whole = PlayAll(file, settings, SIZE_MAX);
  EXPECT_EQ(whole.colourText, whole.plain);
  EXPECT_EQ(HtmlText(whole.html), Utf8Text(whole.plain, settings.reading));
  // Cut into reads of 7 bytes, sequences split everywhere: the same pages.
  Pages cut = PlayAll(file, settings, 7);
  EXPECT_EQ(cut.colour, whole.colour);
  EXPECT_EQ(cut.html, whole.html);
}

// A random stream of art: text, controls, colours of both readings, moves,
// erases, high bytes.
std::string RandomArt(std::mt19937& random, size_t length) {
  const char* kPieces[] = {"\x1b[0m", "\x1b[1;31m", "\x1b[5;44m", "\x1b[7m", "\x1b[38;2;1;2;3m", "\x1b[48;5;200m",
                           "\x1b[0;9;9;9t", "\x1b[1;250;0;0t", "\x1b[?33h", "\x1b[?33l", "\x1b[2J", "\x1b[K",
                           "\x1b[1K", "\x1b[3;5H", "\x1b[10C", "\x1b[A", "\x1b[s", "\x1b[u", "\x1b[", "\r\n", "\n",
                           "\f", "\t", "\b", "\x1b[91;102m", "\x1b[22;25;27m", "\x1b[39;49m", "\x1b[5", "\x1a"};
  std::string out;
  while (out.size() < length) {
    if (random() % 3 == 0) {
      out += kPieces[random() % std::size(kPieces)];
    } else {
      out += static_cast<char>(random() % 4 == 0 ? random() % 256 : 'a' + random() % 26);
    }
  }
  return out;
}

TEST_F(ColourPageTest, SameCharactersAsThePlainPageOnRandomStreams) {
  std::mt19937 random(17);
  const Settings kSettings[] = {
      {Reading::kConsole, 61, 80},
      {Reading::kConsole, 7, 80},
      {Reading::kModern, 61, 80},
      {Reading::kModern, 9, 40},
      {Reading::kModern, 200, 255},
  };
  for (const Settings& settings : kSettings) {
    SCOPED_TRACE((settings.reading == Reading::kModern ? "modern " : "console ") + std::to_string(settings.rows) +
                 " x " + std::to_string(settings.columns));
    for (int k = 0; k < 40; k++) ExpectSameCharacters(RandomArt(random, 50 + random() % 3000), settings);
  }
}

TEST_F(ColourPageTest, SameCharactersAsThePlainPageOnTheCollection) {
  std::string collection = ScreenCollection();
  if (collection.empty()) GTEST_SKIP() << "no collection of real screens beside the checkout";
  for (const std::string& name : ListDirectory(collection)) {
    SCOPED_TRACE(name);
    std::string file = ReadFile(collection + "/" + name);
    for (Reading reading : {Reading::kConsole, Reading::kModern}) {
      Pages pages = PlayAll(file, {reading, reading == Reading::kModern ? 10000 : 61, 80}, SIZE_MAX);
      EXPECT_EQ(pages.colourText, pages.plain);
      EXPECT_EQ(HtmlText(pages.html), Utf8Text(pages.plain, reading));
    }
  }
}

// The colours each path of the engine gives a cell, from the rules.
TEST_F(ColourPageTest, CellsTakeTheColoursOfTheRules) {
  struct Case {
    const char* name;
    Reading reading;
    std::string input;
    int row, column;
    CellColours expected;
  };
  auto byte = [](uint8_t attribute) { return CellColours{attribute, 0, kByteColour, kByteColour}; };
  const Case kCases[] = {
      {"placed byte", Reading::kConsole, "\x1b[1;31;44mA", 1, 1, byte(0x1C)},
      {"run of bytes", Reading::kConsole, "\x1b[32mABCDEF", 1, 6, byte(0x02)},
      {"the cell after the text keeps the erase's", Reading::kConsole, "\x1b[32mABC", 1, 4, byte(0x07)},
      {"a clear in the current attribute", Reading::kConsole, "\x1b[44m\x1b[2J", 30, 70, byte(0x17)},
      {"form feed clears in it too", Reading::kConsole, "\x1b[45m\f", 5, 5, byte(0x57)},
      {"K erases in it", Reading::kConsole, "ABCDEF\x1b[1;3H\x1b[46m\x1b[K", 1, 5, byte(0x37)},
      {"K leaves what is before the cursor", Reading::kConsole, "ABCDEF\x1b[1;3H\x1b[46m\x1b[K", 1, 2, byte(0x07)},
      {"a scroll brings the row in the current attribute", Reading::kConsole,
       "\x1b[61;1H\x1b[41m\n", 61, 10, byte(0x47)},
      {"the row above scrolled up", Reading::kConsole, "\x1b[60;1H\x1b[33mX\x1b[61;1H\x1b[0m\n", 59, 1, byte(0x06)},
      {"a swallowed reset still counts", Reading::kConsole, "\x1b[31m\x1b[5\x1b[0mA", 1, 1, byte(0x07)},
      {"a byte beyond column 80 coloured where it goes", Reading::kConsole,
       "\x1b[1;200H\x1b[35mZ", 1, 161, byte(0x05)},
      {"modern 24-bit foreground", Reading::kModern, "\x1b[38;2;1;2;3mA", 1, 1,
       {0x07, 0, kRgbColour | 0x010203, kByteColour}},
      {"modern t background", Reading::kModern, "\x1b[0;9;8;7tA", 1, 1, {0x07, 0, kByteColour, kRgbColour | 0x090807}},
      {"modern private m changes nothing", Reading::kModern, "\x1b[31m\x1b[?0mA", 1, 1, byte(0x04)},
      {"modern J 0 erases below in the current attribute", Reading::kModern, "\x1b[5;5H\x1b[42m\x1b[J", 9, 1,
       byte(0x27)},
      {"modern J 0 leaves above", Reading::kModern, "\x1b[5;5H\x1b[42m\x1b[J", 4, 1, byte(0x07)},
      {"modern wrap goes on in the colour", Reading::kModern, "\x1b[1;80H\x1b[34mXY", 2, 1, byte(0x01)},
      {"every file starts grey on black", Reading::kConsole, "\x1b[44m", 1, 1, byte(0x07)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Apply({c.reading, 61, 80});
    SetColourPage(true);
    PlayBytes("\x1b[1;33;45m");  // the file before: its colours stay in it
    PlayBytes(c.input, 3);
    EXPECT_EQ(CellAt(c.row, c.column), c.expected);
  }
}

// An input that can seek is played from its last clear under the console
// reading, only the colours of the bytes before it taken: the colour page
// and the iCE switch are those of a play of every byte, with resets before
// the clear or none, colours inside the stretches that lead to an s, a
// reset swallowed by an unfinished sequence, sequences cut by the ends of
// reads and blocks, on random streams and on the collection.
TEST_F(ColourPageTest, FromTheLastClearTheColoursOfAWholePlay) {
  struct Colours {
    std::string text;
    std::string html;
    bool ice;
  };
  auto play = [](const std::string& file, size_t blockLimit, bool seekable) {
    Apply({});
    SetColourPage(true);
    PlayBytes(file, blockLimit, seekable);
    Colours colours;
    WriteColourText({Append, &colours.text}, {Append, &colours.text}, false);
    WriteHtmlPage({Append, &colours.html}, "T.ANS", AttributeBuffer.iceSwitch);
    colours.ice = AttributeBuffer.iceSwitch;
    SetColourPage(false);
    return colours;
  };
  const std::string ESC = "";
  std::string big;  // several input blocks, clears and colours in each
  for (int i = 0; big.size() < 300000; i++) {
    big += ESC + "[" + std::to_string(30 + i % 8) + "m" + std::string(40, 'a' + i % 26) + ESC + "[5;" +
           std::to_string(1 + i % 70) + "H" + ESC + "[s" + (i % 97 == 0 ? "\f" : "") + (i % 89 == 0 ? ESC + "[?33h" : "") +
           (i % 101 == 0 ? ESC + "[0;44m" + ESC + "[2J" : "") + (i % 103 == 0 ? ESC + "[?33l" : "") + "\r\n";
  }
  std::vector<std::pair<const char*, std::string>> files = {
      {"colours before the clear", ESC + "[1;31m" + ESC + "[44mab\fcd"},
      {"a reset before the clear", ESC + "[1;31m" + ESC + "[0;32mab" + ESC + "[2Jcd"},
      {"the clear takes the colours", ESC + "[45m" + ESC + "[2J" + ESC + "[10;10Hx"},
      {"blink before the clear, iCE after", ESC + "[5;47m\f" + ESC + "[?33hx"},
      {"iCE before the clear only", ESC + "[?33h" + ESC + "[5;41mx\fy"},
      {"iCE off after on, before the clear", ESC + "[?33h" + ESC + "[?33l\fy"},
      {"a swallowed reset before the clear", ESC + "[31m" + ESC + "[5" + ESC + "[0m\fA"},
      {"colours in a stretch to an s", ESC + "[33m" + ESC + "[3;3H" + ESC + "[1;35mx" + ESC + "[s" + ESC + "[36my\f" +
       ESC + "[uz"},
      {"colours between stretches", ESC + "[2;2H" + ESC + "[s" + ESC + "[41ma" + ESC + "[3;3H" + ESC + "[u" + ESC +
       "[42m" + ESC + "[s\fe"},
      {"a sequence longer than its collected text", ESC + "[" + std::string(300, '1') + ";44m\fx"},
      {"several blocks", big},
  };
  std::mt19937 random(29);
  for (int k = 0; k < 30; k++) files.push_back({"random", RandomArt(random, 50 + random() % 3000)});
  std::string collection = ScreenCollection();
  if (!collection.empty()) {
    for (const std::string& name : ListDirectory(collection)) files.push_back({"collection", ReadFile(collection + "/" + name)});
  }
  for (const auto& [name, file] : files) {
    SCOPED_TRACE(name);
    const Colours whole = play(file, SIZE_MAX, false);
    for (size_t blockLimit : {size_t{5}, SIZE_MAX}) {
      SCOPED_TRACE(blockLimit);
      const Colours skipped = play(file, blockLimit, true);
      EXPECT_EQ(skipped.text, whole.text);
      EXPECT_EQ(skipped.html, whole.html);
      EXPECT_EQ(skipped.ice, whole.ice);
    }
  }
}

TEST_F(ColourPageTest, IceSwitchIsTheFilesLast) {
  SetColourPage(true);
  for (auto [input, expected] : {std::pair<std::string, bool>{"\x1b[?33h", true}, {"\x1b[?33hA\x1b[?33l", false},
                                 {"\x1b[?33l\x1b[?33h", true}, {"A", false}}) {
    PlayBytes(input);
    EXPECT_EQ(AttributeBuffer.iceSwitch, expected) << input;
  }
}

}  // namespace
