#include "engine/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>

#include "engine/attribute_page.h"
#include "engine/interpreter.h"
#include "test_support.h"

// On the bottom row of a page of any height, NextRow scrolls: the cursor
// stays, the row that was at the bottom moves up one and a blank row comes in.
TEST(Page, ScrollKeepsTheCursorAndBlanksTheBottom) {
  for (int height : {1, 2, 61, 200}) {
    SCOPED_TRACE(height);
    SetPageRows(height);
    PageRow(1).bytes[0] = '1';
    PageRow(height).bytes[0] = 'x';
    PageBuffer.Cursor = {7, static_cast<uint16_t>(height)};
    NextRow();
    EXPECT_EQ(PageBuffer.Cursor.column, 7);
    EXPECT_EQ(PageBuffer.Cursor.row, height);
    if (height > 1) {
      EXPECT_EQ(PageRow(height - 1).bytes[0], 'x');
    }
    EXPECT_EQ(View(PageRow(height)), std::string(160, ' '));
    for (int r = 1; r <= height - 2; r++) EXPECT_EQ(View(PageRow(r)), std::string(160, ' ')) << r;
  }
  SetPageRows(kDefaultPageRows);
}

// A clear blanks only the rows used since the last one, and the rows it
// leaves alone are blank too: after a scroll (which uses them all), and
// after a change of width (which changes what a blank row is).
TEST(Page, AClearBlanksEveryRowItMustAndNoMore) {
  SetPageRows(kMaxPageRows);
  PageRow(9000).bytes[0] = 'x';
  EXPECT_EQ(PageBuffer.rowsInUse, 9000);
  ClearPage();
  EXPECT_EQ(PageBuffer.rowsInUse, 0);
  EXPECT_EQ(View(PageRow(9000)), std::string(160, ' '));

  SetPageRows(3);
  for (int i = 0; i < 4; i++) NextRow();  // scrolls
  PageRow(2).bytes[0] = 'y';
  PageBuffer.rowsInUse = 0;  // as if only row 1 had been used: the scroll counts
  ScrollUp();
  ClearPage();
  for (int r = 1; r <= 3; r++) EXPECT_EQ(View(PageRow(r)), std::string(160, ' ')) << r;

  for (int columns : {200, 40, 255}) {
    SCOPED_TRACE(columns);
    SetPageColumns(columns);
    ClearPage();
    for (int r = 1; r <= 3; r++) EXPECT_EQ(View(PageRow(r)), std::string(std::max(160, columns), ' ')) << r;
  }
  // Slots that never held a row of this width are blanked when they come
  // into use, so that a tall page costs only the rows a file reaches.
  SetPageColumns(200);
  SetPageRows(kMaxPageRows);
  EXPECT_EQ(View(PageRow(kMaxPageRows)), std::string(200, ' '));
  EXPECT_EQ(View(PageRow(kMaxPageRows / 2)), std::string(200, ' '));
  SetPageColumns(kDefaultPageColumns);
  SetPageRows(kDefaultPageRows);
}

// Counted rather than timed: erases and clears that name the whole of a
// page of 10,000 rows cost the rows written in their range, as on a page of
// 61 rows, under both readings, with and without a colour page, whatever the
// colours of the erase. Each file repeats a few bytes that write one or two
// rows far apart and then erase or clear (above the cursor, below it, the
// whole page, or a scroll after a clear); the rows blanked or painted whole
// for the 10,000-row page stay within the 61-row page's and one pass over the
// page (the first use of its rows).
TEST(Page, ErasesCostTheRowsWrittenNotThePagesHeight) {
  struct Case {
    const char* name;
    Reading reading;
    std::string repeated;
  };
  const Case cases[] = {
      {"above the cursor", Reading::kModern, "\x1b[9999Hz\x1b[1J"},
      {"above the cursor, in changing colours", Reading::kModern, "\x1b[44m\x1b[9999Hz\x1b[1J\x1b[45m\x1b[9999Hz\x1b[1J"},
      {"below the cursor", Reading::kModern, "\x1b[1Hz\x1b[9999Hz\x1b[2H\x1b[0J"},
      {"below the cursor, in a colour of its own", Reading::kModern, "\x1b[48;2;1;2;3m\x1b[1Hz\x1b[9999Hz\x1b[2H\x1b[J"},
      {"the whole page", Reading::kModern, "\x1b[2Jab\x1b[9999;1Hz"},
      {"the whole page, in colour", Reading::kModern, "\x1b[44m\x1b[2Jab\x1b[9999;1Hz"},
      {"a scroll after a clear", Reading::kModern, "\x1b[41m\x1b[2J\x1b[10000Hz\n"},
      {"the whole page, console reading", Reading::kConsole, "\x1b[2J\x1b[9999Hz"},
      {"the whole page after a scroll, console reading", Reading::kConsole, "\x1b[2J\x1b[9999Hz\r\n"},
  };
  constexpr int kRepeats = 2000;
  for (const Case& c : cases) {
    for (bool colours : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (colours ? ", colour page" : ""));
      std::string file;
      for (int i = 0; i < kRepeats; i++) file += c.repeated;
      SetReading(c.reading);
      SetColourPage(colours);
      int64_t touched[2];
      for (int tall : {0, 1}) {
        SetPageRows(tall ? kMaxPageRows : kDefaultPageRows);
        int64_t before = RowsTouched;
        PlayBytes(file, 4096);
        touched[tall] = RowsTouched - before;
        EXPECT_GE(PageBuffer.rowsInUse, PageHeight - 1);  // the erases span the page
      }
      std::cout << c.name << (colours ? ", colour page" : "") << ": " << touched[1] << " rows at 10,000 rows, "
                << touched[0] << " at 61\n";
      EXPECT_LE(touched[1], touched[0] + 2 * kMaxPageRows);
    }
  }
  SetColourPage(false);
  SetReading(Reading::kConsole);
  SetPageRows(kDefaultPageRows);
}
