#include "engine/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
