#include "engine/page.h"

#include <gtest/gtest.h>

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
