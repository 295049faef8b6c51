// Lines longer than the console's window, on a console in memory of 10 x 4:
// the start of a line's first row written over once the line is written,
// and the line's end, as a status line uses them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"

// Each line of a case is written from the cursor as `cells` letters (a, b,
// ...), then `over` is written over its start and the line is ended.
TEST(Console, LinesLongerThanTheWindow) {
  struct Line {
    int cells;
    std::string over;
    bool canOverwrite;  // CanOverwriteLine before the line is written
  };
  struct Case {
    std::string name;
    int startRow;
    std::vector<Line> lines;
    std::vector<std::string> screen;  // rows 1 to 4 afterwards, trailing blanks removed
    int column, row;                  // the cursor afterwards
  };
  const Case cases[] = {
      {"one row", 1, {{5, "##", true}}, {"##aaa", "", "", ""}, 1, 2},
      {"a full row: no empty row after it", 1, {{10, "##", true}}, {"##aaaaaaaa", "", "", ""}, 1, 2},
      {"two rows: the first row's start", 1, {{14, "##", true}}, {"##aaaaaaaa", "aaaa", "", ""}, 1, 3},
      {"a full row, then a line of its own", 1, {{10, "##", true}, {3, "#", true}},
       {"##aaaaaaaa", "#bb", "", ""}, 1, 3},
      {"two full rows, then one row", 1, {{20, "##", true}, {3, "#", true}},
       {"##aaaaaaaa", "aaaaaaaaaa", "#bb", ""}, 1, 4},
      {"from the bottom row: the window scrolls", 4, {{14, "##", true}},
       {"", "##aaaaaaaa", "aaaa", ""}, 1, 4},
      {"as tall as the window", 1, {{30, "##", true}},
       {"##aaaaaaaa", "aaaaaaaaaa", "aaaaaaaaaa", ""}, 1, 4},
      {"taller than the window: its first row is gone", 4, {{40, "##", false}},
       {"aaaaaaaaaa", "aaaaaaaaaa", "aaaaaaaaaa", ""}, 1, 4},
      {"a text wider than the window goes on on the next row", 1, {{25, "############", true}},
       {"##########", "##aaaaaaaa", "aaaaa", ""}, 1, 4},
      {"never past the end of the line", 1, {{3, "#####", true}}, {"###", "", "", ""}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartMemoryConsole(10, 4);
    MoveCursor(1, c.startRow);
    char letter = 'a';
    for (const Line& line : c.lines) {
      EXPECT_EQ(CanOverwriteLine(line.cells), line.canOverwrite);
      ConsoleWrite({}, std::string(line.cells, letter++));
      const int column = CursorColumn(), row = CursorRow();
      OverwriteLineStart(line.over);
      EXPECT_EQ(CursorColumn(), column);
      EXPECT_EQ(CursorRow(), row);
      EndConsoleLine();
    }
    std::vector<std::string> screen;
    for (int row = 1; row <= 4; row++) screen.push_back(ScreenRowText(row));
    EXPECT_EQ(screen, c.screen);
    EXPECT_EQ(CursorColumn(), c.column);
    EXPECT_EQ(CursorRow(), c.row);
  }
}

// A line feed or a move begins a new line; a carriage return stays in the
// line, so the start of its first row is still the one written over.
TEST(Console, WhatBeginsALine) {
  StartMemoryConsole(10, 4);
  MoveCursor(1, 1);
  ConsoleWrite({}, std::string(14, 'a'));
  ConsoleWrite("\r");
  OverwriteLineStart("#");
  EXPECT_EQ(ScreenRowText(1), "#aaaaaaaaa");
  EXPECT_EQ(ScreenRowText(2), "aaaa");
  ConsoleWrite("\n");  // row 3, column 1: a new line
  ConsoleWrite({}, "bbb");
  OverwriteLineStart("#");
  EXPECT_EQ(ScreenRowText(3), "#bb");
  MoveCursor(5, 4);
  ConsoleWrite({}, "cc");
  OverwriteLineStart("#");
  EXPECT_EQ(ScreenRowText(4), "#   cc");
  EXPECT_EQ(ScreenRowText(1), "#aaaaaaaaa");
}
