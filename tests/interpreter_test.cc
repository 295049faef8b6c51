// The engine from bytes in to text out: each case plays one or more files in
// one run and compares every output file whole, and where it matters the
// cursor left behind. Every case is played every way (PlayEveryWay): by the
// reference player, and by the interpreter in small reads and in one block
// long enough for its fast path, with every build of the fast core the
// processor runs, and all of them must agree.

#include "engine/interpreter.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/fast_core.h"
#include "engine/page.h"
#include "test_support.h"

namespace {

// Rows joined as the output writes them, each ending in CR LF.
std::string Lines(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\r\n";
  return text;
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; i++) text += piece;
  return text;
}

std::string Numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; i++) text += "L" + std::to_string(i) + "\r\n";
  return text;
}

std::vector<std::string> NumberedRows(int from, int to) {
  std::vector<std::string> rows;
  for (int i = from; i <= to; i++) rows.push_back("L" + std::to_string(i));
  return rows;
}

struct OutputCase {
  const char* name;
  std::vector<std::string> files;    // played in this order in one run
  std::vector<std::string> outputs;  // the text written for each
};

const std::string ESC = "\x1b";

}  // namespace

TEST(Interpreter, WritesThePageAsText) {
  const std::vector<OutputCase> cases = {
      {"plain text", {"Hello"}, {Lines({"Hello"})}},
      {"empty file", {""}, {""}},
      {"only blanks", {"     \r\n   "}, {""}},
      {"only trailing blanks go", {"  a b  \t  "}, {Lines({"  a b  \t"})}},
      {"control bytes print", {std::string("\0\x07\x08\x09\x1a\x7f\xff", 7)},
       {Lines({std::string("\0\x07\x08\x09\x1a\x7f\xff", 7)})}},
      {"LF keeps the column", {"ab\ncd"}, {Lines({"ab", "  cd"})}},
      {"empty rows above the last are kept", {"\n\nX"}, {Lines({"", "", "X"})}},
      {"CR returns to column 1", {"abcd\rXY"}, {Lines({"XYcd"})}},
      {"80 bytes wrap before CR LF", {std::string(80, 'a') + "\r\nb"},
       {Lines({std::string(80, 'a'), "", "b"})}},
      {"81st byte starts the next row", {std::string(81, 'a')}, {Lines({std::string(80, 'a'), "a"})}},
      {"FF clears without the flag", {"abc\fX"}, {Lines({"X"})}},
      {"erase page sets the flag", {"abc" + ESC + "[2Jxy"}, {"\f" + Lines({"xy"})}},
      {"erase page at the end", {"abc" + ESC + "[2J"}, {"\f"}},
      {"every J form erases", {"a" + ESC + "[J", "b" + ESC + "[0J", "c" + ESC + "[1J"},
       {"\f", "\f", "\f"}},
      {"colour at the end prints nothing", {"ab" + ESC + "[0m"}, {Lines({"ab"})}},
      {"ignored sequences", {"a" + ESC + "[1;31m" + ESC + "[?7h" + ESC + "[=3h" + ESC + "[6nb"},
       {Lines({"ab"})}},
      {"ESC Hello homes and prints ello", {"xyzzyx" + ESC + "Hello"}, {Lines({"elloyx"})}},
      {"f k S U do not end a sequence",
       {ESC + "[2fHello", ESC + "[2kHello", ESC + "[2SHello", ESC + "[2UHello"},
       {Lines({"", "ello"}), Lines({"", "ello"}), Lines({"", "ello"}), Lines({"", "ello"})}},
      {"unfinished sequence is dropped", {"ab" + ESC + "[12;4", "cd" + ESC}, {Lines({"ab"}), Lines({"cd"})}},
      {"CR LF FF inside a sequence act not", {"ab" + ESC + "[1\r\n\fCc"}, {Lines({"ab c"})}},
      {"K erases to column 80", {"abcdef" + ESC + "[3D" + ESC + "[K"}, {Lines({"abc"})}},
      {"K in column 1 erases the row", {"abc\r" + ESC + "[K"}, {""}},
      {"K keeps what lies beyond column 80",
       {ESC + "[1;85HQ" + ESC + "[1;1H" + std::string(40, 'A') + ESC + "[1;30H" + ESC + "[K"},
       {Lines({std::string(29, 'A') + std::string(55, ' ') + "Q"})}},
      {"K beyond column 80 erases nothing", {"abc" + ESC + "[1;90H" + ESC + "[K"}, {Lines({"abc"})}},
      {"a byte beyond the row's end is appended", {ESC + "[1;200HZ"}, {Lines({std::string(160, ' ') + "Z"})}},
      {"a row never passes 255 bytes", {Repeat(ESC + "[1;300HZ", 100)},
       {Lines({std::string(160, ' ') + std::string(95, 'Z')})}},
      {"column 90 is a place in the row", {ESC + "[1;90HZY"}, {Lines({std::string(89, ' ') + "Z", "Y"})}},
      {"scrolling loses the top rows", {Numbered(1, 62)}, {Lines(NumberedRows(3, 62))}},
      {"the row scrolled in is blank",
       {Numbered(1, 60) + "LONGLONGLONG\r\nab"}, {Lines([] {
          std::vector<std::string> rows = NumberedRows(2, 60);
          rows.push_back("LONGLONGLONG");
          rows.push_back("ab");
          return rows;
        }())}},
      {"a byte in column 80 of row 61 scrolls",
       {ESC + "[61;80HZY"}, {Lines([] {
          std::vector<std::string> rows(59, "");
          rows.push_back(std::string(79, ' ') + "Z");
          rows.push_back("Y");
          return rows;
        }())}},
      {"saved position reaches a later file", {ESC + "[5;10H" + ESC + "[s", ESC + "[uX"},
       {"", Lines({"", "", "", "", std::string(9, ' ') + "X"})}},
      {"restore without save goes home", {ESC + "[5;5H" + ESC + "[uX"}, {Lines({"X"})}},
      {"the flag carries to later files", {ESC + "[2J", "hi", ""}, {"\f", "\f" + Lines({"hi"}), "\f"}},
      {"the flag survives a form feed", {ESC + "[2J", "a\fb"}, {"\f", "\f" + Lines({"b"})}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(PlayEveryWay(c.files)), c.outputs);
  }
}

// The run settings: the page's height (every rule that names the bottom row
// names row N) and line feeds that also return to column 1.
TEST(Interpreter, RunSettings) {
  struct SettingsCase {
    const char* name;
    PlaySettings settings;
    std::vector<std::string> files;
    std::vector<std::string> outputs;
  };
  const PlaySettings one{.rows = 1}, tall{.rows = 200}, unix{.unixLines = true};
  const std::vector<SettingsCase> cases = {
      {"one row keeps the last line", one, {"first\r\nsecond"}, {Lines({"second"})}},
      {"one row: a final CR LF leaves it empty", one, {"first\r\nsecond\r\n"}, {""}},
      {"one row: LF scrolls at once", one, {"ab\ncd"}, {Lines({"  cd"})}},
      {"one row: the 81st byte scrolls", one, {std::string(80, 'a') + "b"}, {Lines({"b"})}},
      {"one row: CUD and CUP stay on it", one, {ESC + "[5B" + "x" + ESC + "[9;3Hy"}, {Lines({"x y"})}},
      {"one row: save and restore", one, {ESC + "[1;5H" + ESC + "[s", ESC + "[uZ"}, {"", Lines({"    Z"})}},
      {"200 rows keep 100 lines whole", tall, {Numbered(1, 100)}, {Lines(NumberedRows(1, 100))}},
      {"200 rows scroll past row 200", tall, {Numbered(1, 202)}, {Lines(NumberedRows(4, 202))}},
      {"200 rows: CUP clamps to row 200", tall, {ESC + "[999;2HX"}, {Lines([] {
         std::vector<std::string> rows(199, "");
         rows.push_back(" X");
         return rows;
       }())}},
      {"200 rows: CUD stops at row 200", tall, {ESC + "[150B" + ESC + "[150BY" + ESC + "[199AZ"}, {Lines([] {
         std::vector<std::string> rows(200, "");
         rows[0] = " Z";
         rows[199] = "Y";
         return rows;
       }())}},
      {"200 rows: wrap on row 200 scrolls", tall, {ESC + "[200;80HZY"}, {Lines([] {
         std::vector<std::string> rows(198, "");
         rows.push_back(std::string(79, ' ') + "Z");
         rows.push_back("Y");
         return rows;
       }())}},
      {"unix lines: LF alone", unix, {"ab\ncd\n\nef"}, {Lines({"ab", "cd", "", "ef"})}},
      {"unix lines: CR LF unchanged", unix, {"ab\r\ncd\r\n"}, {Lines({"ab", "cd"})}},
      {"unix lines: a mix", unix, {"ab\ncd\r\nef\n\rgh\rX"}, {Lines({"ab", "cd", "ef", "Xh"})}},
      {"unix lines: LF inside a sequence acts not", unix, {"ab" + ESC + "[1\nCc"}, {Lines({"ab c"})}},
      {"unix lines: LF after a wrap", unix, {std::string(80, 'a') + "\nb"}, {Lines({std::string(80, 'a'), "", "b"})}},
      {"unix lines on one row", {.rows = 1, .unixLines = true}, {"abc\ndef\ng"}, {Lines({"g"})}},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(PlayEveryWay(c.files, c.settings)), c.outputs);
  }
}

// Where the input can seek, play starts after the file's last full clear,
// and only the saved position and the erase-page flag are carried over it.
// These cases aim at what decides that: which FF and J clear, where the last
// s stands, u before it, and block boundaries of files over 64 KiB.
TEST(Interpreter, PlaysFromTheLastClear) {
  const std::string home = ESC + "[H";
  const std::string save = ESC + "[s";
  const std::string restore = ESC + "[u";
  const std::string erase = ESC + "[2J";
  // 70000 printed bytes from column 1: 875 rows of 80, the cursor left in
  // column 1 of the bottom row.
  const std::string tall = Repeat("0123456789", 7000);
  const std::string bottomRow(60, '\n');
  const std::string huge = Repeat(tall, 16);  // 1,120,000 bytes
  auto at = [](int column, int row) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; };
  auto markAt = [](int column, int row, const std::string& mark) {
    std::vector<std::string> rows(row, "");
    rows.back() = std::string(column - 1, ' ') + mark;
    return rows;
  };
  // ESC[2J with its J at `position` of a file of text and a tail after it.
  auto eraseEndingAt = [&](size_t position, const std::string& after) {
    return std::string(position - 3, 'x') + erase + after;
  };
  const std::vector<OutputCase> cases = {
      {"FF inside a sequence does not clear", {"A" + ESC + "[1\fmB"}, {Lines({"AB"})}},
      {"J in text is printed", {"abJ\fcdJ"}, {Lines({"cdJ"})}},
      {"J right after ESC clears", {"ab" + ESC + "Jcd"}, {"\f" + Lines({"cd"})}},
      {"ESC inside a sequence, then a clear", {"x" + ESC + "[1" + ESC + "[2m\fy"}, {Lines({"y"})}},
      {"ESC inside a sequence, FF before its end", {"ab" + ESC + "[" + ESC + "[\fmcd"}, {Lines({"abcd"})}},
      {"FF after ESC H clears", {"ab" + ESC + "H\fc"}, {Lines({"c"})}},
      {"a clear at the very end", {"abc\f", "abc" + erase}, {"", "\f"}},
      {"several clears: the last counts", {"a\fb\fc" + erase + "d\fe"}, {"\f" + Lines({"e"})}},
      {"unfinished sequence after the clear", {"a\fbc" + ESC + "[12"}, {Lines({"bc"})}},
      {"J before the last clear sets the flag", {"a" + erase + "b\fc"}, {"\f" + Lines({"c"})}},
      {"FF alone leaves the flag", {"a\fb\fc"}, {Lines({"c"})}},
      {"s before the clear, u after it", {at(10, 5) + save + "ab\fcd" + restore + "X"},
       {Lines({"cd", "", "", "", std::string(9, ' ') + "X"})}},
      {"s before two clears", {at(5, 5) + save + "\f" + ESC + "[m\f" + restore + "X"}, {Lines(markAt(5, 5, "X"))}},
      {"J before the clear before s", {erase + "a" + ESC + "[1m\f" + at(3, 3) + save + "\f" + restore + "X"},
       {"\f" + Lines(markAt(3, 3, "X"))}},
      {"s after the clear", {at(10, 5) + save + "\f" + at(3, 2) + save + home + restore + "X"}, {Lines(markAt(3, 2, "X"))}},
      {"the last s before the clear reaches the next file",
       {at(4, 4) + save + "\f" + at(9, 9) + save + "a\f", restore + "X"}, {"", Lines(markAt(9, 9, "X"))}},
      {"the cursor at s follows from the clear before it",
       {"abc\fxy\r\n  z" + save + "\fq", restore + "X"}, {Lines({"q"}), Lines(markAt(4, 2, "X"))}},
      {"u between the clear before s and s", {at(7, 3) + save + "\f" + restore + ESC + "[2C" + save + "\f" + home + restore + "X"},
       {Lines(markAt(9, 3, "X"))}},
      {"u from an earlier file before s", {at(7, 3) + save, "\f" + restore + ESC + "[B" + save + "\fa", restore + "X"},
       {"", Lines({"a"}), Lines(markAt(7, 4, "X"))}},
      {"the cursor at s after wraps, CR, LF and moves",
       {std::string(85, 'a') + "\rb\n" + ESC + "[3C" + ESC + "[A" + at(5, 100) + ESC + "[2D" + save + "\f", restore + "X"},
       {"", Lines(markAt(3, 61, "X"))}},
      {"the cursor at s after an H and moves", {"q" + at(10, 5) + "abc" + ESC + "[2A" + save + "\f", restore + "X"},
       {"", Lines(markAt(13, 3, "X"))}},
      {"the cursor at s after an H begun at an earlier ESC", {"q" + ESC + at(10, 5) + "ab" + save + "\f", restore + "X"},
       {"", Lines(markAt(12, 1, "X"))}},
      {"u after an s after the anchor", {at(9, 9) + save + "\f" + at(3, 3) + save + ESC + "[2C" + restore + ESC + "[B" + save + "\f",
       restore + "X"}, {"", Lines(markAt(3, 4, "X"))}},
      {"u before any s after the anchor", {at(9, 9) + save + "\f" + at(3, 3) + restore + ESC + "[B" + save + "\f",
       restore + "X"}, {"", Lines(markAt(9, 10, "X"))}},
      {"u before any s after the anchor, s printed between", {at(9, 9) + save + "\f" + at(3, 3) + "s" + restore + ESC + "[B" + save + "\f",
       restore + "X"}, {"", Lines(markAt(9, 10, "X"))}},
      {"a chain of u, each restoring the s before", {at(5, 5) + save + Repeat(at(2, 2) + restore + ESC + "[C" + save, 20) + "\f",
       restore + "X"}, {"", Lines(markAt(25, 5, "X"))}},
      {"the cursor at s beyond column 80", {at(100, 5) + "ab" + save + "\f", restore + "X"}, {"", Lines(markAt(2, 6, "X"))}},
      {"only the first 255 collected bytes count before s",
       {ESC + "[" + std::string(254, ' ') + "7B" + save + "\f", restore + "X"}, {"", Lines({"X"})}},
      {"over 64 KiB: text before the clear", {tall + "\fend"}, {Lines({"end"})}},
      {"over 64 KiB: the cursor at s after 70000 bytes", {tall + "ab" + save + tall + erase, restore + "X"},
       {"\f", "\f" + Lines(markAt(3, 61, "X"))}},
      {"over 64 KiB: s at the start, u at the end", {at(6, 2) + save + tall + "\f" + tall + "\f" + restore + "X"},
       {Lines(markAt(6, 2, "X"))}},
      {"over 64 KiB: J far before an FF", {erase + tall + "\fz"}, {"\f" + Lines({"z"})}},
      {"over 64 KiB: an erase cut by the first block", {eraseEndingAt(65537, "ok")}, {"\f" + Lines({"ok"})}},
      // The last block read back from the end starts at the 2 of ESC[2J.
      {"over 64 KiB: an erase cut by the last block", {eraseEndingAt(70000, std::string(65532, '\n') + "ok")},
       {"\f" + Lines(markAt(1, 61, "ok"))}},
      {"over 64 KiB: no clear at all", {tall + bottomRow + "end"}, {Lines(markAt(1, 61, "end"))}},
      // The last clear is looked for within 16 blocks (1 MiB) of the end, or
      // the last eighth of a larger file.
      {"over 1 MiB: the last clear further back than 1 MiB", {"ab" + erase + huge + bottomRow + "end"},
       {"\f" + Lines(markAt(1, 61, "end"))}},
      {"over 1 MiB: s far before a clear within 1 MiB", {at(6, 2) + save + huge + "\f" + restore + "X"},
       {Lines(markAt(6, 2, "X"))}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(PlayEveryWay(c.files)), c.outputs);
  }
  // The tracker keeps to the run settings.
  EXPECT_EQ(Texts(PlayEveryWay({"a\nb\nc" + save + "\f", restore + "X"}, {.rows = 2, .unixLines = true})),
            (std::vector<std::string>{"", Lines({"", " X"})}));
}

namespace {

// Inputs, each with where it leaves the cursor, played every way.
struct CursorCase {
  const char* name;
  std::string input;
  int column, row;
};

void ExpectCursors(const std::vector<CursorCase>& cases, PlaySettings settings = {}) {
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.name);
    CursorPlace cursor = PlayEveryWay({c.input}, settings).front().cursor;
    EXPECT_EQ(cursor.column, c.column);
    EXPECT_EQ(cursor.row, c.row);
  }
}

}  // namespace

TEST(Interpreter, MovesTheCursor) {
  const std::string at_10_5 = ESC + "[5;10H";
  const std::vector<CursorCase> cases = {
      {"start", "", 1, 1},
      {"down", ESC + "[10B", 1, 11},
      {"up past the top", ESC + "[9B" + ESC + "[99A", 1, 1},
      {"down past the bottom", ESC + "[9B" + ESC + "[99B", 1, 61},
      {"right stops at 80", ESC + "[19C" + ESC + "[70C", 80, 1},
      {"right from column 5", ESC + "[4C" + ESC + "[70C", 75, 1},
      {"left stops at 1", ESC + "[5C" + ESC + "[99D", 1, 1},
      {"one step without a count", at_10_5 + ESC + "[A" + ESC + "[C" + ESC + "[C", 12, 4},
      {"a count of 0 moves nothing", at_10_5 + ESC + "[0A" + ESC + "[0B" + ESC + "[0C" + ESC + "[0D", 10, 5},
      {"no step past the edges", ESC + "[A" + ESC + "[D" + ESC + "[61;80H" + ESC + "[B" + ESC + "[C", 80, 61},
      {"position", at_10_5, 10, 5},
      {"position stops at the second ;", ESC + "[5;10;20H", 10, 5},
      {"position without ; takes column 1", ESC + "[3;7H" + ESC + "[5H", 1, 5},
      {"missing row counts as 1", ESC + "[;5H", 5, 1},
      {"missing column counts as 1", ESC + "[5;H", 1, 5},
      {"row above 61 counts as 61", ESC + "[99;300H", 300, 61},
      {"zeros count as 1", ESC + "[0;0H", 1, 1},
      {"H and F without parameters go home", at_10_5 + ESC + "[H" + at_10_5 + ESC + "[F", 1, 1},
      {"F with parameters does nothing", at_10_5 + ESC + "[2F", 10, 5},
      {"blanks and signs before the position's numbers", ESC + "[ 5; +7H", 7, 5},
      {"a sign before the column", ESC + "[5;+7H", 7, 5},
      {"three digits in a position", ESC + "[5;123H" + ESC + "[123H", 1, 61},
      {"three-digit column", ESC + "[5;123H", 123, 5},
      {"position numbers wrap at 65536", ESC + "[65541;65546H", 10, 5},
      {"a negative row counts as 1", ESC + "[-5;10H", 10, 1},
      {"a negative column counts as 1", ESC + "[3;-7H", 1, 3},
      {"a negative count moves nothing", at_10_5 + ESC + "[-3A", 10, 5},
      {"a minus after blanks is only a sign", at_10_5 + ESC + "[ -3A", 10, 2},
      {"minus blank digit gives 0", at_10_5 + ESC + "[- 3A", 10, 5},
      {"blank and plus before the count", ESC + "[ 5B" + ESC + "[+5B", 1, 11},
      {"letters after the count", ESC + "[5xB", 1, 6},
      // Right moves of up to two digits take a shortcut of their own, which
      // must see that a byte after "[" below 0x40 is not a digit.
      {"right: two digits", ESC + "[12C", 13, 1},
      {"right: three digits", ESC + "[012C", 13, 1},
      {"right: ; after one digit", ESC + "[5;C", 6, 1},
      {"right: ? after one digit", ESC + "[7?C", 8, 1},
      {"right: ? alone", ESC + "[?C", 1, 1},
      {"right: ? before one digit", ESC + "[?5C", 1, 1},
      {"right: a blank before the digit", ESC + "[ 5C", 6, 1},
      {"right: a letter after one digit", ESC + "[5xC", 6, 1},
      {"right: no [", ESC + "5C", 2, 1},
      {"counts wrap at 65536", ESC + "[65537B" + ESC + "[65536B", 1, 2},
      {"huge counts stop at the edge", ESC + "[99999B" + ESC + "[99999C", 80, 61},
      {"no [ : the first byte is dropped", ESC + "[5;1H" + ESC + "5A", 1, 4},
      {"ESC ESC [5A moves nothing", ESC + "[9B" + ESC + ESC + "[5A", 1, 10},
      {"save and restore", at_10_5 + ESC + "[s" + ESC + "[H" + ESC + "[u", 10, 5},
      {"erase page goes home", at_10_5 + ESC + "[2J", 1, 1},
      {"K leaves the cursor", at_10_5 + ESC + "[K", 10, 5},
      {"right beyond 80 goes back to 80", ESC + "[5;100H" + ESC + "[5C", 80, 5},
      {"one step right beyond 80 does nothing", ESC + "[5;100H" + ESC + "[C", 100, 5},
      {"left beyond 80", ESC + "[5;100H" + ESC + "[3D", 97, 5},
      {"only the first 255 bytes count", ESC + "[" + std::string(254, ' ') + "7B", 1, 1},
  };
  ExpectCursors(cases);
}

TEST(Interpreter, ParseCount) {
  struct CountCase {
    std::string text;
    int count;
  };
  for (const CountCase& c : std::vector<CountCase>{{"12", 12}, {" 7", 7}, {"+5", 5}, {" -5", 5}, {"- 5", 0},
                                                  {"5;10", 5}, {"?", 0}, {"", 0}, {"65537", 1}, {"-0", 0},
                                                  {"-7", 0}, {"--5", 0}, {"+-5", 0}, {"007", 7}}) {
    EXPECT_EQ(ParseCount(c.text), c.count) << '"' << c.text << '"';
  }
}

namespace {

struct ShortSource {
  std::string bytes;
  size_t at = 0;
};

int64_t ReadShort(void* context, unsigned char* buffer, int64_t capacity) {
  auto* source = static_cast<ShortSource*>(context);
  int64_t take = std::min<int64_t>(capacity, static_cast<int64_t>(source->bytes.size() - source->at));
  std::copy_n(source->bytes.data() + source->at, take, buffer);
  source->at += take;
  return take;
}

void Append(void* context, const unsigned char* bytes, int64_t count) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
}

}  // namespace

// Exactly the given size is played. A file that shrank after its size was
// taken stops at its real end, and nothing stands in for the missing bytes.
TEST(Interpreter, PlaysTheGivenSizeUpToThePhysicalEnd) {
  struct SizeCase { const char* content; int64_t size; const char* output; size_t read; };
  for (SizeCase c : {SizeCase{"abcdef", 4, "abcd\r\n", 4}, {"abc", 1000, "abc\r\n", 3}, {"abc", 0, "", 0},
                     {"abc", -5, "", 0}}) {
    SCOPED_TRACE(c.size);
    ResetPageBuffer();
    ShortSource source{c.content};
    AnsiInterpreter({ReadShort, &source}, c.size);
    std::string output;
    WritePage({Append, &output});
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(source.at, c.read);
  }
}

// The same bytes give the same page however the input is cut into blocks,
// and no input, however odd, breaks the page.
TEST(Interpreter, BlockBoundariesChangeNothing) {
  std::mt19937 random(20261220);
  const std::string alphabet = "\x1b\x1b[[;;0123456789-+ \r\n\fABCDFHJKhlmnsufkSUab\xdb\xb0";
  for (int round = 0; round < 200; round++) {
    std::vector<std::string> files(3);
    for (std::string& file : files) {
      int length = random() % 2000;
      for (int i = 0; i < length; i++) {
        file += random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
      }
    }
    std::vector<std::string> whole = PlayFiles(files, 1 << 20);
    ASSERT_EQ(PlayFiles(files, 1), whole) << "round " << round;
    ASSERT_EQ(PlayFiles(files, 13), whole) << "round " << round;
    PlayEveryWay(files);
    ASSERT_FALSE(HasFailure()) << "round " << round;
  }
}

// Streams built from the pieces ANSI art is made of, long enough for the
// interpreter's 64-byte windows: colours, right moves of every size, runs of
// text up to and past column 80, line ends, and now and then a piece that
// needs the slow path (another sequence, a column beyond 80, a sequence longer
// than a window or holding controls). Played in one block and one byte at a
// time (which never fills a window), they must give the same pages.
TEST(Interpreter, ArtLikeStreamsPlayAsByteByByte) {
  std::mt19937 random(20240611);
  auto text = [&](int length) {
    std::string run;
    for (int i = 0; i < length; i++) run += random() % 3 == 0 ? '\xdb' : static_cast<char>('a' + random() % 26);
    return run;
  };
  const std::vector<std::function<std::string()>> pieces = {
      [&] { return ESC + "[" + std::to_string(random() % 8) + ";3" + std::to_string(random() % 8) + "m"; },
      [&] { return ESC + "[0m"; },
      [&] { return ESC + "[" + std::to_string(random() % 100) + "C"; },
      [&] { return ESC + "[" + std::string(random() % 2, '0') + std::to_string(random() % 10) + "C"; },
      [&] { return ESC + "[C"; },
      [&] { return ESC + "C"; },
      [&] { return ESC + "[" + std::to_string(1 + random() % 300) + "C"; },
      [&] { return text(1 + random() % 12); },
      [&] { return text(20 + random() % 70); },
      [&] { return std::string(random() % 40, ' '); },
      [&] { return std::string("\r\n"); },
      [&] { return std::string(random() % 2 ? "\r" : "\n"); },
      [&] { return ESC + "[" + std::to_string(1 + random() % 61) + ";" + std::to_string(1 + random() % 120) + "H"; },
      [&] { return ESC + "[" + std::to_string(random() % 4) + (random() % 2 ? "D" : "A"); },
      [&] { return ESC + "[K"; },
      [&] { return ESC + "[s" + text(3) + ESC + "[u"; },
      [&] { return ESC + "[" + std::string(40 + random() % 60, '1') + "m"; },
      [&] { return ESC + "[1\r\n\x1b" + (random() % 2 ? "C" : "m"); },
      [&] { return ESC + "[5E" + text(2) + "C"; },
      [&] { return std::string(random() % 2 ? "\f" : "\x1b[2J"); },
  };
  for (int round = 0; round < 300; round++) {
    std::vector<std::string> files(2);
    for (std::string& file : files) {
      int length = 64 + random() % 3000;
      // Most pieces are the common ones; the last eight come rarely.
      while (static_cast<int>(file.size()) < length) {
        size_t common = pieces.size() - 8;
        file += pieces[random() % 8 != 0 ? random() % common : common + random() % 8]();
      }
    }
    ASSERT_EQ(PlayFiles(files, 1), PlayFiles(files, 1 << 20)) << "round " << round;
    PlayEveryWay(files);
    ASSERT_FALSE(HasFailure()) << "round " << round;
  }
}

// Pairs of events with no printed byte between them, where the first may
// change nothing (a move before a position or a restore, a save before a
// save), and pairs that look alike but where it does.
TEST(Interpreter, EventPairs) {
  const std::string at_1_3 = ESC + "[3;1H";
  const std::vector<OutputCase> cases = {
      {"position after position", {ESC + "[5;5H" + ESC + "[2;3Hx"}, {Lines({"", "  x"})}},
      {"position after a colour after a move", {ESC + "[5C" + ESC + "[1m" + ESC + "[2;3Hx"}, {Lines({"", "  x"})}},
      {"restore after a move", {ESC + "[s" + ESC + "[9B" + ESC + "[4C" + ESC + "[ux"}, {Lines({"x"})}},
      {"position after CR", {"abc\r" + ESC + "[1;2Hx"}, {Lines({"axc"})}},
      {"text between keeps the move", {ESC + "[5Cy" + ESC + "[2;3Hx"}, {Lines({"     y", "  x"})}},
      {"save after save", {ESC + "[s" + ESC + "[s" + ESC + "[3;3H" + ESC + "[ux"}, {Lines({"x"})}},
      {"a move between two saves", {ESC + "[s" + ESC + "[2C" + ESC + "[s" + ESC + "[3;3H" + ESC + "[ux"},
       {Lines({"  x"})}},
      {"save before restore", {ESC + "[2;2H" + ESC + "[s" + ESC + "[ux"}, {Lines({"", " x"})}},
      {"erase before position", {"abcdef\r" + ESC + "[2C" + ESC + "[K" + ESC + "[1;1Hx"}, {Lines({"xb"})}},
      {"scroll before position", {Numbered(1, 61) + ESC + "[61;1H\n" + ESC + "[1;1Hx"}, {Lines([] {
         std::vector<std::string> rows = NumberedRows(3, 61);
         rows[0] = "x3";
         return rows;
       }())}},
      {"clear before position", {"abc\f" + ESC + "[1;3Hx"}, {Lines({"  x"})}},
      {"save after a move", {at_1_3 + ESC + "[2C" + ESC + "[s" + ESC + "[H" + ESC + "[ux"}, {Lines({"", "", "  x"})}},
      // A save before a later save changes nothing whatever lies between;
      // one before a restore counts.
      {"saves with text and a move between",
       {ESC + "[2;2H" + ESC + "[sa" + ESC + "[3C" + ESC + "[sb" + ESC + "[H" + ESC + "[ux"}, {Lines({"", " a   x"})}},
      {"saves around a restore",
       {ESC + "[1;5H" + ESC + "[s" + ESC + "[2;3H" + ESC + "[s" + ESC + "[H" + ESC + "[ux" + at_1_3 + ESC + "[sy"},
       {Lines({"", "  x", "y"})}},
      {"a restore first, then saves", {ESC + "[u" + ESC + "[2;2H" + ESC + "[sa" + ESC + "[sb" + ESC + "[H" + ESC + "[ux"},
       {Lines({"", " ax"})}},
      {"saves, the restore in the next window",
       {ESC + "[2;4H" + ESC + "[s" + std::string(40, 'a') + ESC + "[s" + ESC + "[H" + std::string(20, 'b') + ESC + "[ux"},
       {Lines({std::string(20, 'b'), "   " + std::string(40, 'a') + "x"})}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(PlayEveryWay(c.files)), c.outputs);
  }
}

// The program plays with the widest build of the fast core the processor
// runs (never the portable model of the AVX-512 build's event dropping); the
// portable ones run everywhere, and one it does not run cannot be chosen.
TEST(Interpreter, PlaysWithTheWidestCore) {
  CoreKind widest = CoreKind::kPortable;
  for (CoreKind core : kCoreKinds) {
    if (CoreSupported(core) && core != CoreKind::kPortableDropping) widest = core;
  }
  EXPECT_EQ(SelectedCore(), widest);
  EXPECT_TRUE(CoreSupported(CoreKind::kPortable));
  EXPECT_TRUE(CoreSupported(CoreKind::kPortableDropping));
  for (CoreKind core : kCoreKinds) {
    SCOPED_TRACE(CoreName(core));
    EXPECT_EQ(SelectCore(core), CoreSupported(core));
  }
  SelectCore(widest);
  EXPECT_EQ(SelectedCore(), widest);
}

// The real screens of the collection, played as one run, give every core
// the cursor moves, saved positions, wraps and clears of real art.
TEST(Interpreter, RealScreensPlayAlikeEveryWay) {
  std::string collection = ScreenCollection();
  if (collection.empty()) GTEST_SKIP() << kNoCollection;
  std::vector<std::string> files;
  for (const std::string& name : ListDirectory(collection)) files.push_back(ReadFile(collection + "/" + name));
  PlayEveryWay(files);
}

namespace {

const PlaySettings kModern{.reading = Reading::kModern};

std::vector<std::string> RowsWith(int count, int row, const std::string& text) {
  std::vector<std::string> rows(count, "");
  rows[row - 1] = text;
  return rows;
}

}  // namespace

// The modern reading moves the cursor as a terminal does: every final of
// ECMA-48 ends a sequence, a missing or zero count is 1, columns stop at the
// page's last one, and inert sequences change nothing.
TEST(ModernReading, MovesTheCursor) {
  const std::string at_10_5 = ESC + "[5;10H";
  const std::vector<CursorCase> cases = {
      {"A: up", at_10_5 + ESC + "[2A", 10, 3},
      {"A: a zero count is 1", at_10_5 + ESC + "[0A", 10, 4},
      {"A: no count is 1", at_10_5 + ESC + "[A", 10, 4},
      {"A: stops at row 1", at_10_5 + ESC + "[99A", 10, 1},
      {"B: down, stopping at the bottom", ESC + "[99B", 1, 61},
      {"C: right, stopping at the last column", ESC + "[200C", 80, 1},
      {"C: without a count in the last column", ESC + "[1;80H" + ESC + "[C", 80, 1},
      {"D: left, stopping at column 1", at_10_5 + ESC + "[3D" + ESC + "[0D", 6, 5},
      {"E: down, column 1", at_10_5 + ESC + "[2E", 1, 7},
      {"F: up, column 1", at_10_5 + ESC + "[2F", 1, 3},
      {"F: without a count", at_10_5 + ESC + "[F", 1, 4},
      {"G: column", at_10_5 + ESC + "[30G", 30, 5},
      {"G: zero and too far", ESC + "[0G" + ESC + "[300G", 80, 1},
      {"H: row;column", at_10_5, 10, 5},
      {"H: a column past the last stops there", ESC + "[5;300H", 80, 5},
      {"H: zeros and gaps count as 1", ESC + "[0;0H" + ESC + "[;7H", 7, 1},
      {"H: a row alone", ESC + "[5H", 1, 5},
      {"H: a row past the bottom", ESC + "[99;2H", 2, 61},
      {"f: as H", ESC + "[5;10f", 10, 5},
      {"d: row, the column stays", at_10_5 + ESC + "[20d", 10, 20},
      {"s and u", at_10_5 + ESC + "[s" + ESC + "[H" + ESC + "[u", 10, 5},
      {"ESC 7 and ESC 8", at_10_5 + ESC + "7" + ESC + "[H" + ESC + "8", 10, 5},
      {"ESC # 8 is not ESC 8", at_10_5 + ESC + "7" + ESC + "[H" + ESC + "#8", 1, 1},
      {"other finals do nothing", at_10_5 + ESC + "[3S" + ESC + "[2T" + ESC + "[4k" + ESC + "[1;2;3t" + ESC + "[0m" +
       ESC + "[6n" + ESC + "[?25l" + ESC + "[@" + ESC + "[~", 10, 5},
      {"an intermediate makes a sequence inert", at_10_5 + ESC + "[2 A" + ESC + "[1$H" + ESC + "[3!C", 10, 5},
      {"intermediates and parameters in any order", at_10_5 + ESC + "[ 2A" + ESC + "[2 ;3H", 10, 5},
      {"a private marker makes it inert", at_10_5 + ESC + "[?5A" + ESC + "[>1C" + ESC + "[=2H" + ESC + "[<3B", 10, 5},
      {"a marker after the first byte is a parameter byte", at_10_5 + ESC + "[3?A", 10, 2},
      {"counts wrap at 65536", ESC + "[65541;65546H" + ESC + "[65537B", 10, 6},
      {"blanks and signs are intermediates", at_10_5 + ESC + "[ 5B" + ESC + "[+5B" + ESC + "[-3A", 10, 5},
      {"BS: one column left", "abc\b", 3, 1},
      {"BS: not past column 1", "\b\b", 1, 1},
      {"TAB: to the next column 8k+1", "\t" + std::string("abcdefg") + "\t" + "\t", 25, 1},
      {"TAB: at most the last column", ESC + "[1;78H\t\t", 80, 1},
      {"LF: next row, column 1", "abc\n", 1, 2},
      {"LF at the bottom stays there", ESC + "[61;5H\n", 1, 61},
      {"CR: column 1", "abc\r", 1, 1},
      {"a control inside a sequence acts, the sequence goes on", at_10_5 + ESC + "[2\nA", 1, 4},
      {"ESC inside a sequence abandons it", at_10_5 + ESC + "[3" + ESC + "[2A", 10, 3},
      {"ESC ESC drops the first", at_10_5 + ESC + ESC + "[2A", 10, 3},
      {"a control after ESC acts, the escape goes on", at_10_5 + ESC + "\r[2A", 1, 3},
      {"a string swallows what looks like sequences", at_10_5 + ESC + "]0;" + ESC + "[H\x1a\x07", 10, 5},
      {"ESC backslash ends a string", at_10_5 + ESC + "P" + ESC + ESC + "\\" + ESC + "[A", 10, 4},
      {"only the first 255 collected bytes count",
       ESC + "[" + std::string(253, '0') + "7B" + ESC + "[" + std::string(254, '0') + "7B", 1, 9},
      {"an intermediate past the 255 still makes it inert", ESC + "[" + std::string(260, '1') + " B", 1, 1},
  };
  ExpectCursors(cases, kModern);
}

// What the modern reading puts on the page, and what it keeps from being
// put there.
TEST(ModernReading, WritesThePage) {
  const std::string full(80, 'a');
  const std::vector<OutputCase> cases = {
      {"24-bit colours swallow nothing", {"A" + ESC + "[1;255;0;0tBCD" + ESC + "[0;0;0;255tE"}, {Lines({"ABCDE"})}},
      {"a stray ESC takes one byte", {"Hello " + ESC + "World"}, {Lines({"Hello orld"})}},
      {"ESC ( B does nothing", {"a" + ESC + "(Bb"}, {Lines({"ab"})}},
      {"strings print nothing", {"a" + ESC + "]0;title\x07" "b" + ESC + "P1;2q" + ESC + "x" + ESC + "\\c" + ESC + "_x\x07" "d" +
        ESC + "^y\x07" "e" + ESC + "Xz\x07" "f"}, {Lines({"abcdef"})}},
      {"SUB and ESC inside a string are part of it", {"a" + ESC + "]x\x1a" + ESC + "y\x07" "b"}, {Lines({"ab"})}},
      {"DEL and high bytes abandon a sequence and print", {ESC + "[3\x7f" "A" + ESC + "[3\xdb" "B" + ESC + "(\xb0"},
       {Lines({"\x7f" "A\xdb" "B\xb0"})}},
      {"SUB ends the file", {"ab\x1a" "cd"}, {Lines({"ab"})}},
      {"SUB inside a sequence ends the file", {"ab" + ESC + "[1\x1a" "Ccd"}, {Lines({"ab"})}},
      {"SUB after ESC ends the file", {"ab" + ESC + "\x1a" "cd"}, {Lines({"ab"})}},
      {"FF, BEL and the other controls are glyphs", {std::string("a\fb\x07" "c\x01\x1c\x7f", 8)},
       {Lines({std::string("a\fb\x07" "c\x01\x1c\x7f", 8)})}},
      {"a glyph control inside a sequence prints", {"a" + ESC + "[\x07" "Cb"}, {Lines({"a\x07 b"})}},
      {"an erase never gives a form feed", {"ab" + ESC + "[2Jxy", ESC + "[2J", "z"}, {Lines({"xy"}), "", Lines({"z"})}},
      {"J 0: from the cursor to the end", {"abcd\r\nefgh\r\nijkl" + ESC + "[2;3H" + ESC + "[J"}, {Lines({"abcd", "ef"})}},
      {"J 1: from the start to the cursor", {"abcd\r\nefgh\r\nijkl" + ESC + "[2;3H" + ESC + "[1J"},
       {Lines({"", "   h", "ijkl"})}},
      {"J 2 and 3: the whole page, home", {"abcd\r\nefgh" + ESC + "[2Jx", "abcd" + ESC + "[3Jy"}, {Lines({"x"}), Lines({"y"})}},
      {"J with another mode does nothing", {"abcd" + ESC + "[1;2H" + ESC + "[5J"}, {Lines({"abcd"})}},
      {"K 0, 1 and 2", {"abcdef" + ESC + "[1;3H" + ESC + "[K", "abcdef" + ESC + "[1;3H" + ESC + "[1K",
                         "abcdef" + ESC + "[1;3H" + ESC + "[2Kx", "abcdef" + ESC + "[1;3H" + ESC + "[3K"},
       {Lines({"ab"}), Lines({"   def"}), Lines({"  x"}), Lines({"abcdef"})}},
      {"every file starts afresh", {ESC + "[5;5H" + ESC + "[s", ESC + "[uX"}, {"", Lines({"X"})}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(PlayEveryWay(c.files, kModern)), c.outputs);
  }
}

// The modern reading's wrap, as the PC and the art editors wrap: a character
// written into the last column moves the cursor at once to column 1 of the
// next row, so nothing is pending. Each file here writes fewer than 3
// characters into the last column, so it keeps this wrap.
TEST(ModernReading, WrapsAsThePC) {
  const std::string full(80, 'a');
  const std::string a79(79, 'a');
  const std::vector<OutputCase> cases = {
      {"a full row, CR LF, then up a row (DOS-era art)", {full + "\r\n" + ESC + "[Ab\r\nc\r\n"}, {Lines({full, "b", "c"})}},
      {"a full row then CR LF leaves an empty row", {full + "\r\nb"}, {Lines({full, "", "b"})}},
      {"a full row then LF", {full + "\nb"}, {Lines({full, "", "b"})}},
      {"a full row then text", {full + "b"}, {Lines({full, "b"})}},
      {"a full row then CR does nothing", {full + "\rb"}, {Lines({full, "b"})}},
      {"a full row then ESC[5C counts from the new row", {full + ESC + "[5Cb"}, {Lines({full, "     b"})}},
      {"a full row then ESC[D stops at column 1", {full + ESC + "[Db"}, {Lines({full, "b"})}},
      {"a full row then BS stops at column 1", {full + "\bb"}, {Lines({full, "b"})}},
      {"a full row then TAB counts from column 1", {full + "\tb"}, {Lines({full, "        b"})}},
      {"a full row then K erases the new row", {ESC + "[2;1Hxyz" + ESC + "[1;1H" + full + ESC + "[Kb"}, {Lines({full, "b"})}},
      {"a full row then s saves column 1 of the new row", {full + ESC + "[s" + ESC + "[9;9H" + ESC + "[ub"}, {Lines({full, "b"})}},
      {"a full row then ESC 7 saves it too", {full + ESC + "7" + ESC + "[9;9H" + ESC + "8b"}, {Lines({full, "b"})}},
      {"a full row then a colour", {full + ESC + "[1;31mb"}, {Lines({full, "b"})}},
      {"a full row then J 0 erases from the new row", {full + "xy" + ESC + "[2;1H" + "\b" + ESC + "[0J"}, {Lines({full})}},
      {"a full bottom row scrolls at once", {ESC + "[61;1H" + full + "b"}, {Lines([&] {
         std::vector<std::string> rows(59, "");
         rows.push_back(full);
         rows.push_back("b");
         return rows;
       }())}},
      {"a full bottom row then CR LF scrolls twice", {ESC + "[61;1H" + full + "\r\n"}, {Lines([&] {
         std::vector<std::string> rows(58, "");
         rows.push_back(full);
         return rows;
       }())}},
      {"a full row at the end of one file does not reach the next", {full, "b"}, {Lines({full}), Lines({"b"})}},
      {"a wrap at the clear is gone", {a79 + "a" + ESC + "[2Jb"}, {Lines({"b"})}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(PlayEveryWay(c.files, {.rows = 61, .reading = Reading::kModern})), c.outputs);
  }
}

// A file made for terminals (at least 3 characters written into the last
// column after its last full clear, at least 90% of them followed by CR or
// LF, passing over colours) is played with a terminal's deferred wrap; the
// others keep the PC's. --wrap pc and --wrap terminal choose for every file.
TEST(ModernReading, ChoosesTheWrapOfFilesMadeForTerminals) {
  const std::string full(80, 'a'), other(80, 'c');
  auto rows = [&](int count, const std::string& end) { return Repeat(full + end, count); };
  std::vector<std::string> three = {full, full, full};
  std::vector<std::string> spaced = {full, "", full, "", full};
  auto with = [](std::vector<std::string> rows, const std::vector<std::string>& more) {
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
  };
  std::vector<std::string> nine(9, full), eightSpaced;
  for (int i = 0; i < 8; i++) eightSpaced.insert(eightSpaced.end(), {full, ""});
  const std::string clear = ESC + "[2J";
  struct WrapCase {
    const char* name;
    WrapChoice wrap;
    std::vector<std::string> files;
    std::vector<std::string> outputs;
  };
  const WrapChoice chosen = WrapChoice::kPerFile;
  const std::vector<WrapCase> cases = {
      {"3 full rows each + CR LF: a terminal's wrap", chosen, {rows(3, "\r\n") + "b"}, {Lines(with(three, {"b"}))}},
      {"2 are too few", chosen, {rows(2, "\r\n") + "b"}, {Lines({full, "", full, "", "b"})}},
      {"LF alone ends a line too", chosen, {rows(3, "\n")}, {Lines(three)}},
      {"9 of 10 line-ended (90%)", chosen, {rows(9, "\r\n") + other + "d\r\n"}, {Lines(with(nine, {other, "d"}))}},
      {"8 of 9 line-ended (89%)", chosen, {rows(8, "\r\n") + other + "d\r\n"}, {Lines(with(eightSpaced, {other, "d"}))}},
      {"m and t between the row and its line end are passed over", chosen,
       {rows(3, ESC + "[0;1;31m" + ESC + "[1;2;3;4t" + ESC + "[m\r\n")}, {Lines(three)}},
      {"another sequence between is not", chosen, {rows(3, ESC + "[?25l\r\n")}, {Lines(spaced)}},
      {"a move after the row is not a line end", chosen, {rows(3, ESC + "[1B\r")}, {Lines(spaced)}},
      {"full rows before the last full clear are not counted", chosen,
       {rows(3, "\r\n") + clear + full + "\r\nb", rows(3, "b") + ESC + "[3J" + rows(3, "\r\n")},
       {Lines({full, "", "b"}), Lines(three)}},
      {"J 0 starts no count", chosen, {rows(3, "\r\n") + ESC + "[4;1H" + ESC + "[J" + full + "\r\n"},
       {Lines({full, full, full, full})}},
      {"a full row at the end of the file is not line-ended", chosen, {rows(9, "\r\n") + full}, {Lines(with(nine, {full}))}},
      {"each file chooses its own", chosen, {rows(3, "\r\n"), full + "\r\nb"}, {Lines(three), Lines({full, "", "b"})}},
      {"a terminal's file over a block", chosen, {Repeat(full + "\r\n", 1000)},
       {Lines(std::vector<std::string>(60, full))}},
      {"rows the byte loop plays (an escape the fast core leaves to it)", chosen,
       {Repeat(ESC + "(B" + full + "\r\n", 3), Repeat(ESC + "(B" + full + "\x7f\r\n", 3)},
       {Lines(three), Lines({full, "\x7f", full, "\x7f", full, "\x7f"})}},
      {"--wrap pc", WrapChoice::kPc, {rows(3, "\r\n")}, {Lines(spaced)}},
      {"--wrap terminal", WrapChoice::kTerminal, {full + "\r\nb"}, {Lines({full, "b"})}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(PlayEveryWay(c.files, {.rows = 61, .reading = Reading::kModern, .wrap = c.wrap})), c.outputs);
  }
}

// A terminal's deferred wrap (files made for terminals, --wrap terminal): a
// byte in the last column leaves the cursor there with a wrap pending, which
// the next printed byte carries out; moves and line ends cancel it.
TEST(ModernReading, WrapsAsATerminal) {
  const std::string full(80, 'a');
  const std::vector<OutputCase> cases = {
      {"a full row then CR LF leaves no blank row", {full + "\r\nb"}, {Lines({full, "b"})}},
      {"a full row then text wraps", {full + "b"}, {Lines({full, "b"})}},
      {"a full row then LF", {full + "\nb"}, {Lines({full, "b"})}},
      {"a full row then a move", {full + ESC + "[Db"}, {Lines({std::string(78, 'a') + "ba"})}},
      {"a full row then TAB", {full + "\tb"}, {Lines({std::string(79, 'a') + "b"})}},
      {"a full row then BS", {full + "\bb"}, {Lines({std::string(78, 'a') + "ba"})}},
      {"a full row then CR", {full + "\rb"}, {Lines({"b" + std::string(79, 'a')})}},
      {"a full row then K keeps the wrap", {full + ESC + "[Kb"}, {Lines({std::string(79, 'a'), "b"})}},
      {"a full row then a colour keeps it", {full + ESC + "[1;31mb"}, {Lines({full, "b"})}},
      {"a full row then J 0 keeps it", {full + ESC + "[0Jb"}, {Lines({std::string(79, 'a'), "b"})}},
      {"a full row then an inert sequence keeps it", {full + ESC + "[?7h" + ESC + "(Bb"}, {Lines({full, "b"})}},
      {"s keeps the wrap, u cancels it", {full + ESC + "[sb" + ESC + "[uc"}, {Lines({std::string(79, 'a') + "c", "b"})}},
      {"ESC 7 keeps the wrap, ESC 8 cancels it", {full + ESC + "7b" + ESC + "8c"}, {Lines({std::string(79, 'a') + "c", "b"})}},
      {"a full bottom row scrolls at the next byte", {ESC + "[61;1H" + full + "b"}, {Lines([&] {
         std::vector<std::string> rows(59, "");
         rows.push_back(full);
         rows.push_back("b");
         return rows;
       }())}},
      {"a full bottom row then CR LF scrolls once", {ESC + "[61;1H" + full + "\r\n"}, {Lines([&] {
         std::vector<std::string> rows(59, "");
         rows.push_back(full);
         return rows;
       }())}},
      {"a wrap pending at the clear is cancelled", {full + ESC + "[2Jb"}, {Lines({"b"})}},
      {"a wrap pending at s", {full + ESC + "[s" + ESC + "[2J" + ESC + "[uX"}, {Lines({std::string(79, ' ') + "X"})}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(PlayEveryWay(c.files, {.rows = 61, .reading = Reading::kModern, .wrap = WrapChoice::kTerminal})),
              c.outputs);
  }
}

// UTF-8 art under the modern reading: a file that is wholly valid UTF-8,
// with a multi-byte character and no U+FFFD, is decoded into code page 437
// bytes; a character without a glyph is "?", and none of them acts, whatever
// byte it places. Any other file is played as its bytes.
TEST(ModernReading, DecodesUtf8Art) {
  const std::string block = "\xe2\x96\x88";  // U+2588, the full block: 0xDB
  const std::string blocks80 = Repeat(block, 80);
  const std::vector<OutputCase> cases = {
      {"box drawings", {"\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 ok"}, {Lines({"\xda\xc4\xbf ok"})}},
      {"a character without a glyph is ?", {"a\xe2\x96\x81" "b\xf0\x9f\x98\x80" "c"}, {Lines({"a?b?c"})}},
      {"U+00A0 is 0xFF, U+2302 is DEL", {"a\xc2\xa0" "b\xe2\x8c\x82"}, {Lines({"a\xff" "b\x7f"})}},
      {"the pictures of controls never act",
       {"a\xe2\x98\xba" "b\xe2\x99\xaa" "c\xe2\x86\x90" "[2Jd\xe2\x86\x92" "e\xe2\x97\x99" "f"},
       {Lines({"a\x01" "b\x0d" "c\x1b" "[2Jd\x1a" "e\x0a" "f"})}},
      {"a character abandons a sequence and prints", {ESC + "[5\xe2\x96\x81" "A" + ESC + "[5" + block + "B"},
       {Lines({"?A\xdb" "B"})}},
      {"after ESC it ends the escape and prints", {"a" + ESC + "\xe2\x98\xba" "b"}, {Lines({"a\x01" "b"})}},
      {"a string keeps it", {"a" + ESC + "]0;\xe2\x98\xba" + block + "\x07" "b"}, {Lines({"ab"})}},
      {"moves and rows as ever", {block + block + "\r\n" + ESC + "[1;2H\xe2\x96\x91"}, {Lines({"\xdb\xb0"})}},
      {"a lone high byte: code page 437", {block + "\xdb"}, {Lines({block + "\xdb"})}},
      {"U+FFFD: code page 437", {block + "\xef\xbf\xbd"}, {Lines({block + "\xef\xbf\xbd"})}},
      {"a character cut at the end: code page 437", {block + "\xe2\x96"}, {Lines({block + "\xe2\x96"})}},
      {"an overlong form: code page 437", {block + "\xc1\x81"}, {Lines({block + "\xc1\x81"})}},
      {"ASCII alone is itself", {"plain"}, {Lines({"plain"})}},
      {"each file on its own", {block, "\xdb" + block}, {Lines({"\xdb"}), Lines({"\xdb" + block})}},
      {"UTF-8 rows made for terminals", {Repeat(blocks80 + "\r\n", 3)},
       {Lines(std::vector<std::string>(3, std::string(80, '\xdb')))}},
      {"UTF-8 rows of the PC", {blocks80 + "\r\n" + ESC + "[Ax"}, {Lines({std::string(80, '\xdb'), "x"})}},
      {"a SUB ends it", {block + "\x1a" + block}, {Lines({"\xdb"})}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(PlayEveryWay(c.files, {.rows = 61, .reading = Reading::kModern})), c.outputs);
  }
  // The console reading plays every file as its bytes.
  EXPECT_EQ(Texts(PlayEveryWay({"\xe2\x94\x8c"})), std::vector<std::string>{Lines({"\xe2\x94\x8c"})});
}

// Under the modern reading, where the input can seek, play starts after the
// last ESC[2J or ESC[3J outside strings and before any SUB; the saved
// position (s, ESC 7) reaches over it and a pending wrap does not.
TEST(ModernReading, PlaysFromTheLastClear) {
  const std::string erase = ESC + "[2J";
  const std::string full(80, 'a');
  const std::string tall = Repeat("0123456789", 7000);  // 70000 bytes, over a block
  auto at = [](int column, int row) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; };
  auto markAt = [](int column, int row, const std::string& mark) {
    std::vector<std::string> rows(row, "");
    rows.back() = std::string(column - 1, ' ') + mark;
    return rows;
  };
  const std::vector<OutputCase> cases = {
      {"s before the clear, u after it", {at(10, 5) + ESC + "[sab" + erase + "cd" + ESC + "[uX"},
       {Lines({"cd", "", "", "", std::string(9, ' ') + "X"})}},
      {"ESC 7 before the clear, ESC 8 after it", {at(10, 5) + ESC + "7ab" + ESC + "[3Jcd" + ESC + "8X"},
       {Lines({"cd", "", "", "", std::string(9, ' ') + "X"})}},
      {"f fixes the cursor before s", {"q\r\n" + ESC + "[3;4fab" + ESC + "[s" + erase + ESC + "[uX"},
       {Lines(markAt(6, 3, "X"))}},
      {"a wrap at s", {full + ESC + "[s" + erase + ESC + "[uX"}, {Lines(markAt(1, 2, "X"))}},
      {"the cursor at s after a wrap", {full + "bc" + ESC + "[s" + erase + ESC + "[uX"}, {Lines(markAt(3, 2, "X"))}},
      {"u between the anchor and s", {at(4, 4) + ESC + "[s" + erase + at(2, 2) + ESC + "[u" + ESC + "[B" + ESC + "[s" + erase +
                                      ESC + "[uX"}, {Lines(markAt(4, 5, "X"))}},
      {"a clear inside a string", {"ab" + ESC + "]0;" + erase + "\x07" "cd"}, {Lines({"abcd"})}},
      {"a string opened before the clear and closed after it", {"ab" + ESC + "P" + erase + ESC + "\\cd"}, {Lines({"abcd"})}},
      {"s inside a string before the clear", {at(3, 3) + ESC + "[s" + ESC + "]" + at(9, 9) + ESC + "[s\x07" + erase + ESC + "[uX"},
       {Lines(markAt(3, 3, "X"))}},
      {"a clear after a SUB", {"ab\x1a" + erase + "cd"}, {Lines({"ab"})}},
      {"a SUB after the clear", {"ab" + erase + "cd\x1a" "ef"}, {Lines({"cd"})}},
      {"nothing reaches the next file", {at(5, 5) + ESC + "[s" + erase, ESC + "[uX"}, {"", Lines({"X"})}},
      {"over 64 KiB: a clear after a string", {ESC + "]" + tall + "\x07" + tall + erase + "ok"}, {Lines({"ok"})}},
      {"over 64 KiB: a clear inside a string", {ESC + "]" + tall + erase + tall + "\x07" "ok"}, {Lines({"ok"})}},
      {"over 64 KiB: s far before the clear", {at(6, 2) + ESC + "[s" + tall + erase + ESC + "[uX"}, {Lines(markAt(6, 2, "X"))}},
      {"over 64 KiB: s inside a string far before the clear",
       {at(6, 2) + ESC + "[s" + ESC + "X" + at(9, 9) + ESC + "[s" + tall + "\x07" + erase + ESC + "[uX"},
       {Lines(markAt(6, 2, "X"))}},
      {"over 64 KiB: a SUB far before the clear", {"ab\x1a" + tall + erase + "cd"}, {Lines({"ab"})}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(PlayEveryWay(c.files, kModern)), c.outputs);
  }
}

// The page's width and height under both readings: every rule that names
// column 80 names the last column, a cleared row holds max(160, columns)
// blanks, and a tall page keeps tall art whole.
TEST(PageSize, WidthsAndHeights) {
  struct SizeCase {
    const char* name;
    PlaySettings settings;
    std::vector<std::string> files;
    std::vector<std::string> outputs;
  };
  const PlaySettings narrow{.columns = 40}, wide{.columns = 200};
  const PlaySettings modernWide{.reading = Reading::kModern, .columns = 132};
  const PlaySettings widest{.reading = Reading::kModern, .columns = 255};
  const PlaySettings tall{.rows = 10000, .reading = Reading::kModern};
  const std::vector<SizeCase> cases = {
      {"40 columns: the 41st byte wraps", narrow, {std::string(41, 'a')}, {Lines({std::string(40, 'a'), "a"})}},
      {"40 columns: C stops at 40, K erases to 40",
       narrow, {std::string(45, 'b') + ESC + "[1;1H" + ESC + "[99Cx" + ESC + "[2;1H" + ESC + "[K"},
       {Lines({std::string(39, 'b') + "x"})}},
      {"40 columns: H keeps columns beyond, rows are 160 wide", narrow, {ESC + "[1;100HZ" + ESC + "[1;170HY"},
       {Lines({std::string(99, ' ') + "Z" + std::string(60, ' ') + "Y"})}},
      {"200 columns: one row of 200", wide, {std::string(200, 'a') + "b"}, {Lines({std::string(200, 'a'), "b"})}},
      {"200 columns: rows are cleared to 200", wide, {ESC + "[1;201HZ"}, {Lines({std::string(200, ' ') + "Z"})}},
      {"200 columns: K in column 1 erases 200", wide, {std::string(200, 'a') + ESC + "[1;1H" + ESC + "[K"}, {""}},
      {"modern 132 columns: full rows then CR LF", modernWide, {std::string(132, 'a') + "\r\n" + std::string(132, 'b')},
       {Lines({std::string(132, 'a'), "", std::string(132, 'b')})}},
      {"modern 132 columns: made for terminals", modernWide, {Repeat(std::string(132, 'a') + "\r\n", 3)},
       {Lines(std::vector<std::string>(3, std::string(132, 'a')))}},
      {"modern 132 columns: H stops at 132", modernWide, {ESC + "[1;200Hx"}, {Lines({std::string(131, ' ') + "x"})}},
      {"modern 255 columns: TAB stops at 255", widest, {ESC + "[1;250H\tx"}, {Lines({std::string(254, ' ') + "x"})}},
      {"modern 255 columns: a full row", widest, {std::string(255, 'a') + "b"}, {Lines({std::string(255, 'a'), "b"})}},
      {"10000 rows keep tall art", tall, {Numbered(1, 500)}, {Lines(NumberedRows(1, 500))}},
      {"10000 rows: the bottom row", tall, {ESC + "[20000;3Hx"}, {Lines(RowsWith(10000, 10000, "  x"))}},
      {"10000 rows: a clear after far rows", tall, {ESC + "[9000;1Hfar" + ESC + "[2Jnear"}, {Lines({"near"})}},
      {"10000 rows: J 0 below far rows", tall, {"top" + ESC + "[9000;1Hfar" + ESC + "[1;2H" + ESC + "[J"}, {Lines({"t"})}},
      {"10000 rows: a file after a tall one", tall, {ESC + "[9000;1Hfar", "near"},
       {Lines(RowsWith(9000, 9000, "far")), Lines({"near"})}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(PlayEveryWay(c.files, c.settings)), c.outputs);
  }
}

// Random streams of the modern reading's pieces, cut at every place: the
// interpreter's loop and the reference player agree on every width.
TEST(ModernReading, RandomStreamsPlayAsTheReference) {
  std::mt19937 random(20261221);
  const std::string alphabet = std::string("\x1b\x1b\x1b[[[;;0123456789 !$?>()]P\\\x07\x08\x09\n\r\x1a\x7f\xdb") +
                               "ABCDEFGHJKdfmstuSTabc";
  for (int round = 0; round < 200; round++) {
    std::vector<std::string> files(2);
    for (std::string& file : files) {
      int length = random() % 600;
      for (int i = 0; i < length; i++) {
        file += random() % 5 == 0 ? static_cast<char>('a' + random() % 26) : alphabet[random() % alphabet.size()];
      }
    }
    PlaySettings settings{.reading = Reading::kModern, .columns = static_cast<int>(1 + random() % 255)};
    settings.rows = static_cast<int>(1 + random() % 70);
    PlayEveryWay(files, settings);
    ASSERT_FALSE(HasFailure()) << "round " << round;
  }
}

// The real screens under the modern reading, and under both readings on a
// page of 132 columns.
TEST(ModernReading, RealScreensPlayAlikeEveryWay) {
  std::string collection = ScreenCollection();
  if (collection.empty()) GTEST_SKIP() << kNoCollection;
  std::vector<std::string> files;
  for (const std::string& name : ListDirectory(collection)) files.push_back(ReadFile(collection + "/" + name));
  PlayEveryWay(files, {.rows = 10000, .reading = Reading::kModern});
  PlayEveryWay(files, {.reading = Reading::kModern, .columns = 132});
  PlayEveryWay(files, {.columns = 132});
}
