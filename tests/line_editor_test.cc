// The line editor driven by lists of PC keys on a console in memory: the
// field as last drawn, the cursor, the result and LastKey; then the pattern
// prompt in memory and in plain mode, with keys on standard input.

#include "console/line_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/keys.h"
#include "test_support.h"

namespace {

std::string Ext(unsigned char scan) { return std::string(1, '\0') + static_cast<char>(scan); }

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";
const std::string kBackspace = "\b";
const std::string kF3 = Ext(kScanF3);
const std::string kHome = Ext(kScanHome);
const std::string kLeft = Ext(kScanLeft);
const std::string kRight = Ext(kScanRight);
const std::string kEnd = Ext(kScanEnd);
const std::string kIns = Ext(kScanIns);
const std::string kDel = Ext(kScanDel);
const std::string kCtrlLeft = Ext(kScanCtrlLeft);
const std::string kCtrlRight = Ext(kScanCtrlRight);
const std::string kCtrlEnd = Ext(kScanCtrlEnd);
const std::string kCtrlHome = Ext(kScanCtrlHome);
const std::string kUp = Ext(0x48);

// A row as plain mode logs it: trailing blanks removed.
std::string TrimmedRow(const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); }

std::string Times(const std::string& key, int count) {
  std::string keys;
  for (int i = 0; i < count; i++) keys += key;
  return keys;
}

constexpr int kOriginColumn = 5;
constexpr int kOriginRow = 3;

struct EditRun {
  std::string result;
  uint8_t lastKey;
  std::string field;  // the screen from the origin on, as many columns as the field
  int position;       // the cursor column, counted from the origin (1 = origin)
  int cursorRow;
};

// One LineEditor call on a fresh 80 x 25 console with the field at column 5
// of row 3, the cursor shape (start, end) in place, and `keys` queued; the
// queue runs out into Enter.
EditRun RunEditor(const std::string& initial, int width, const std::string& keys,
                  CursorShape shape = {6, 7}) {
  StartMemoryConsole(80, 25);
  SetCursorShape(shape.start, shape.end);
  MoveCursor(kOriginColumn, kOriginRow);
  PushKeys(keys);
  ResetLastKey();
  ShortText result = LineEditor(MakeShortText(initial), static_cast<int16_t>(width));
  int shown = width < 0 ? 0 : width > 78 ? 78 : width;
  return {std::string(View(result)), LastKey,
          ScreenBytes(kOriginRow).substr(kOriginColumn - 1, shown),
          CursorColumn() - kOriginColumn + 1, CursorRow()};
}

struct KeyCase {
  const char* name;
  std::string initial;
  int width;
  std::string keys;  // Enter follows
  std::string field;  // as last drawn
  int position;
};

void CheckKeyCases(const KeyCase* cases, size_t count, CursorShape shape) {
  for (size_t i = 0; i < count; i++) {
    const KeyCase& c = cases[i];
    SCOPED_TRACE(c.name);
    EditRun run = RunEditor(c.initial, c.width, c.keys + kEnter, shape);
    EXPECT_EQ(run.field, c.field);
    EXPECT_EQ(run.position, c.position);
    EXPECT_EQ(run.result, TrimmedRow(c.field));
    EXPECT_EQ(run.lastKey, 13);
  }
}

}  // namespace

// Keys that act the same in both modes.
TEST(LineEditor, KeyTable) {
  const KeyCase cases[] = {
      {"nothing typed", "", 5, "", "     ", 1},
      {"initial text ending in blanks", "ab  ", 6, "", "ab    ", 1},
      {"Backspace in the middle", "abcd", 5, kRight + kRight + kBackspace, "acd  ", 2},
      {"Backspace in the column after the field", "abcde", 5, kEnd + kBackspace, "abcd ", 5},
      {"Backspace at position 1", "abc", 5, kBackspace, "abc  ", 1},
      {"Home", "abc", 5, kEnd + kHome, "abc  ", 1},
      {"Left", "abc", 5, kEnd + kLeft, "abc  ", 3},
      {"Left at position 1", "abc", 5, kLeft, "abc  ", 1},
      {"Right into the column after the field", "abc", 3, Times(kRight, 3), "abc", 4},
      {"Right there", "abc", 3, Times(kRight, 5), "abc", 4},
      {"End after the last non-blank", "ab", 5, kEnd, "ab   ", 3},
      {"End skips inner blanks", "a b", 5, kEnd, "a b  ", 4},
      {"End in an all-blank field", "", 5, kRight + kRight + kEnd, "     ", 1},
      {"End in a full field", "abcde", 5, kEnd, "abcde", 6},
      {"Del", "abcd", 5, kRight + kDel, "acd  ", 2},
      {"Del in the last column", "abcde", 5, kEnd + kLeft + kDel, "abcd ", 5},
      {"Del in the column after the field", "abcde", 5, kEnd + kDel, "abcde", 6},
      {"Ctrl-End at position 1", "abcde", 5, kCtrlEnd, "     ", 1},
      {"Ctrl-End in the middle", "abcde", 5, kRight + kRight + kCtrlEnd, "ab   ", 3},
      {"Ctrl-End in the column after the field", "abcde", 5, kEnd + kCtrlEnd, "abcde", 6},
      {"Ctrl-Home in the middle", "abcde", 5, kRight + kRight + kCtrlHome, "cde  ", 1},
      {"Ctrl-Home at position 1", "abcde", 5, kCtrlHome, "abcde", 1},
      {"Ctrl-Home in the column after the field", "abcde", 5, kEnd + kCtrlHome, "     ", 1},
      {"F3 brings the initial text back", "ab", 5, "xyz" + kF3, "ab   ", 1},
      {"other extended keys do nothing", "ab", 5, kUp + Ext(0x3B) + Ext(0) + Ext(kScanCtrl2), "ab   ", 1},
      {"initial text longer than the field", "abcdefgh", 3, kEnd, "abc", 4},
  };
  CheckKeyCases(cases, std::size(cases), {6, 7});
  CheckKeyCases(cases, std::size(cases), {0, 7});
}

TEST(LineEditor, TypingInOverwriteMode) {
  const KeyCase cases[] = {
      {"into an empty field", "", 5, "abc", "abc  ", 4},
      {"replaces", "abcde", 5, kRight + "XY", "aXYde", 4},
      {"into the last column", "abcde", 5, kEnd + kLeft + "X", "abcdX", 6},
      {"in the column after the field", "abc", 3, kEnd + "X", "abc", 4},
      {"editing goes on after F3", "ab", 5, kEnd + "xyz" + kF3 + "c", "cb   ", 2},
      {"a typed control byte is stored", "", 5, "a\x03\x07\n", "a\x03\x07\n ", 5},
  };
  CheckKeyCases(cases, std::size(cases), {6, 7});
}

TEST(LineEditor, TypingInInsertMode) {
  const KeyCase cases[] = {
      {"into an empty field", "", 5, "abc", "abc  ", 4},
      {"pushes the rest right", "abc", 5, kRight + "XY", "aXYbc", 4},
      {"loses the last column's character", "abcde", 5, "X", "Xabcd", 2},
      {"in the column after the field", "abc", 3, kEnd + "X", "abc", 4},
      {"editing goes on after F3", "ab", 5, kEnd + "xyz" + kF3 + "c", "cab  ", 2},
  };
  CheckKeyCases(cases, std::size(cases), {1, 7});
}

// The field ab cd ef: Ctrl-Right goes 1, 4, 7, 10 and Ctrl-Left 8, 5, 2, 1.
TEST(LineEditor, WordKeys) {
  struct Case {
    std::string initial;
    int width;
    int from;
    std::string key;
    int to;
  };
  const Case cases[] = {
      {"ab cd ef", 40, 1, kCtrlRight, 4},
      {"ab cd ef", 40, 4, kCtrlRight, 7},
      {"ab cd ef", 40, 7, kCtrlRight, 10},
      {"ab cd ef", 40, 8, kCtrlLeft, 5},
      {"ab cd ef", 40, 5, kCtrlLeft, 2},
      {"ab cd ef", 40, 2, kCtrlLeft, 1},
      {"ab cd ef", 40, 1, kCtrlLeft, 1},
      // Ctrl-Right stops at the last column at most, and does nothing after it.
      {"abcde", 5, 1, kCtrlRight, 5},
      {"abcde", 5, 5, kCtrlRight, 5},
      {"abcde", 5, 6, kCtrlRight, 6},
      {"ab", 1, 1, kCtrlRight, 1},
      // After the field Ctrl-Left sees a blank: to the last column.
      {"ab cd", 5, 6, kCtrlLeft, 5},
      {"abcde", 5, 6, kCtrlLeft, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial + " from " + std::to_string(c.from) + " width " + std::to_string(c.width) +
                 (c.key == kCtrlLeft ? " Ctrl-Left" : " Ctrl-Right"));
    EditRun run = RunEditor(c.initial, c.width, Times(kRight, c.from - 1) + c.key);
    EXPECT_EQ(run.position, c.to);
    EXPECT_EQ(run.result, c.initial.substr(0, c.width));
  }
}

TEST(LineEditor, EscGivesTheInitialTextBack) {
  EditRun run = RunEditor("abc  ", 10, kEnd + "xyz" + kHome + kDel + kEsc + "ignored");
  EXPECT_EQ(run.result, "abc");
  EXPECT_EQ(run.lastKey, 27);
  EXPECT_EQ(run.field, "bcxyz     ");  // the screen keeps the edited field
  EXPECT_EQ(run.position, 1);

  run = RunEditor("abcdefgh", 3, "xy" + kEsc);  // cut to the width
  EXPECT_EQ(run.result, "abc");
  EXPECT_EQ(run.field, "xyc");
}

TEST(LineEditor, Widths) {
  // 0 or less: nothing can be typed, and the result is empty.
  for (int width : {0, -5}) {
    SCOPED_TRACE(width);
    EditRun run = RunEditor("abc", width, "xyz" + kF3 + kRight + "q");
    EXPECT_EQ(run.result, "");
    EXPECT_EQ(run.position, 1);
    EXPECT_EQ(run.lastKey, 13);
    EXPECT_EQ(ScreenBytes(kOriginRow), std::string(80, ' '));
    run = RunEditor("abc", width, kEsc);
    EXPECT_EQ(run.result, "");
  }
  // 1: a single column.
  EditRun run = RunEditor("", 1, "abc");
  EXPECT_EQ(run.result, "a");
  EXPECT_EQ(run.position, 2);
  // Above 78: 78 columns.
  run = RunEditor(std::string(90, 'x'), 100, "");
  EXPECT_EQ(run.result, std::string(78, 'x'));
  EXPECT_EQ(ScreenBytes(kOriginRow).substr(kOriginColumn - 1), std::string(76, 'x'));
  EXPECT_EQ(ScreenBytes(kOriginRow + 1).substr(0, 3), "xx ");  // the field wraps
  EXPECT_EQ(RunEditor("", 100, std::string(80, 'y')).result, std::string(78, 'y'));
}

// The cursor goes where the field's drawing left it when origin + position - 1
// lies beyond the window's right edge.
TEST(LineEditor, CursorBeyondTheRightEdge) {
  StartMemoryConsole(80, 25);
  MoveCursor(71, 3);
  PushKeys(kEnd + kEnter);
  ShortText result = LineEditor(MakeShortText("0123456789"), 10);
  EXPECT_EQ(std::string(View(result)), "0123456789");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 4);
}

TEST(LineEditor, ModeFromTheCursorShape) {
  struct Case {
    uint8_t start, end;
    std::string field;  // after typing X at position 1 of "ab"
  };
  const Case cases[] = {
      {6, 7, "Xb "},  // overwrite
      {0, 7, "Xab"},  // insert
      {1, 7, "Xab"},
      {4, 7, "Xb "},  // a difference of 3 is overwrite
      {3, 7, "Xab"},
      {7, 6, "Xb "},  // start above end
      {0, 0, "Xb "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
    EXPECT_EQ(RunEditor("ab", 3, "X", {c.start, c.end}).field, c.field);
  }
}

TEST(LineEditor, InsSetsTheShapeWhichStays) {
  struct Case {
    CursorShape before;
    int presses;
    CursorShape after;
    std::string field;  // after the presses and typing X at position 1 of "ab"
  };
  const Case cases[] = {
      {{6, 7}, 1, {1, 7}, "Xab"},
      {{6, 7}, 2, {6, 7}, "Xb "},
      {{0, 7}, 1, {6, 7}, "Xb "},
      {{2, 5}, 1, {1, 5}, "Xab"},  // both shapes built from the end line
      {{1, 5}, 1, {4, 5}, "Xb "},
      {{0, 0}, 2, {0, 0}, "Xb "},  // end line 0: the overwrite shape is 0 to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before.start) + " to " + std::to_string(c.before.end) + ", " +
                 std::to_string(c.presses) + " presses");
    EditRun run = RunEditor("ab", 3, Times(kIns, c.presses) + "X", c.before);
    EXPECT_EQ(run.field, c.field);
    CursorShape after = GetCursorShape();
    EXPECT_EQ(after.start, c.after.start);
    EXPECT_EQ(after.end, c.after.end);
  }
  // The next call starts in the mode that Ins chose.
  StartMemoryConsole(80, 25);
  PushKeys(kIns + kEnter + "X" + kEnter);
  LineEditor(MakeShortText("ab"), 3);
  EXPECT_EQ(std::string(View(LineEditor(MakeShortText("ab"), 3))), "Xab");
}

TEST(LineEditor, LastKey) {
  ResetLastKey();
  EXPECT_EQ(LastKey, 255);
  EXPECT_EQ(RunEditor("", 3, "a" + kEnter).lastKey, 13);
  EXPECT_EQ(RunEditor("", 3, "a" + kEsc).lastKey, 27);
}

// A typed control byte shows as its glyph, never acting on the screen.
TEST(LineEditor, ControlBytesShowAsGlyphs) {
  StartMemoryConsole(80, 25);
  PushKeys(std::string("a\x03\x07\nb") + kEnter);
  LineEditor(ShortText{}, 10);
  EXPECT_EQ(ScreenRowText(1), "a\u2665\u2022\u25D9b");
  EXPECT_EQ(ScreenRowText(2), "");
}

TEST(PatternPrompt, FieldAfterThePrompt) {
  StartMemoryConsole(80, 25);
  PushKeys("art\\*.ans" + kEnter);
  EXPECT_EQ(PatternPrompt(), "art\\*.ans");
  EXPECT_EQ(ScreenRowText(2), "Enter filename (Wildcards are OK) : art\\*.ans");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 3);

  // 40 columns, 37 to 76; the cursor reaches 77.
  StartMemoryConsole(80, 25);
  PushKeys(std::string(45, 'x') + kEnter);
  EXPECT_EQ(PatternPrompt(), std::string(40, 'x'));
  EXPECT_EQ(ScreenBytes(2).substr(36), std::string(40, 'x') + "    ");

  StartMemoryConsole(80, 25);
  PushKeys(kEsc);
  EXPECT_EQ(PatternPrompt(), "");
  EXPECT_EQ(LastKey, 27);
}

// Plain mode: keys are the bytes of standard input; LF and the end of input
// are Enter, and a 0 byte announces a scan code.
TEST(PatternPrompt, PlainModeKeysFromStandardInput) {
  const std::string kPromptRow = "Enter filename (Wildcards are OK) : ";
  struct Case {
    const char* name;
    std::string input;
    std::string shown;    // the field as last drawn
    std::string pattern;  // the result
    bool converted;
  };
  const Case cases[] = {
      {"line feed ends the edit", "art/*.ans\nrest", "art/*.ans", "art/*.ans", true},
      {"end of input ends the edit", "art/*.ans", "art/*.ans", "art/*.ans", true},
      {"extended keys", "xrt/*.anz" + kLeft + kDel + "s" + kHome + "a\n", "art/*.ans", "art/*.ans", true},
      {"Esc gives the empty pattern", "art/*.ans\x1b", "art/*.ans", "", false},
      {"no input at all", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    mkdir((dir / "art").c_str(), 0755);
    WriteFile(dir / "art/one.ans", "one");
    RunResult run = RunAnsipage({}, {.directory = dir.path, .input = c.input});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> rows = Rows(run.err);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], TrimmedRow(kPromptRow + c.shown));
    const std::string upper = Upper(c.pattern);
    EXPECT_EQ(rows[2], TrimmedRow("Files to convert " + upper));
    EXPECT_EQ(FileExists(dir / "art/ONE.ASC"), c.converted);
  }
}

// Plain mode: the field holds the whole line, however long, with the same
// keys, and the log shows it whole. Cut to 40 columns, the first pattern
// here would be D/AAA...A.ANS, the file beside the folder it names.
TEST(PatternPrompt, PlainModeFieldHoldsTheWholeLine) {
  const std::string folder = "d/" + std::string(34, 'a') + ".ansi";
  const std::string inFolder = folder + "/x.ans";
  const std::string deep = std::string(200, 'l') + "/" + std::string(100, 'n') + ".ans";
  struct Case {
    const char* name;
    std::string input;
    std::string converted;  // the one output expected
  };
  const Case cases[] = {
      {"longer than the field", inFolder + "\n", folder + "/X.ASC"},
      {"longer than a short text", deep, std::string(200, 'l') + "/" + Upper(std::string(100, 'n')) + ".ASC"},
      {"Backspace, Del and Ins past column 40", inFolder.substr(0, 46) + "z" + kBackspace + "s" + kHome + kDel + kIns + "d\n",
       folder + "/X.ASC"},
      {"Left and Ctrl-End past column 40", inFolder + "junk" + Times(kLeft, 4) + kCtrlEnd + "\n", folder + "/X.ASC"},
      {"Right and End past column 40", inFolder.substr(0, 46) + kHome + Times(kRight, 46) + "s" + kHome + kEnd + "\n",
       folder + "/X.ASC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    mkdir((dir / "d").c_str(), 0755);
    mkdir((dir / folder).c_str(), 0755);
    mkdir((dir / std::string(200, 'l')).c_str(), 0755);
    WriteFile(dir / inFolder, "in the folder");
    WriteFile(dir / (folder.substr(0, folder.size() - 1)), "beside it");  // d/aaa...a.ans
    WriteFile(dir / deep, "deep");
    RunResult run = RunAnsipage({}, {.directory = dir.path, .input = c.input});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> made;
    for (const std::string& output : {folder + "/X.ASC", "d/" + Upper(std::string(34, 'a')) + ".ASC",
                                      std::string(200, 'l') + "/" + Upper(std::string(100, 'n')) + ".ASC"}) {
      if (FileExists(dir / output)) made.push_back(output);
    }
    EXPECT_EQ(made, std::vector<std::string>{c.converted});
  }
  // The log shows the prompt and the whole line, wrapped at the window's edge.
  ScopedTempDir dir;
  RunResult run = RunAnsipage({}, {.directory = dir.path, .input = inFolder + "\n"});
  std::vector<std::string> rows = Rows(run.err);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1] + rows[2], "Enter filename (Wildcards are OK) : " + inFolder);
}
