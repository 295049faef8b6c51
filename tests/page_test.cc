#include "engine/page.h"

#include <gtest/gtest.h>

#include <string>

TEST(Page, ScrollKeepsTheCursorAndBlanksTheBottom) {
  ResetPageBuffer();
  PageRow(1).bytes[0] = '1';
  PageRow(61).bytes[0] = 'x';
  PageBuffer.Cursor = {7, 61};
  NextRow();
  EXPECT_EQ(PageBuffer.Cursor.column, 7);
  EXPECT_EQ(PageBuffer.Cursor.row, 61);
  EXPECT_EQ(PageRow(60).bytes[0], 'x');
  EXPECT_EQ(View(PageRow(61)), std::string(160, ' '));
  for (int r = 1; r <= 59; r++) EXPECT_EQ(View(PageRow(r)), std::string(160, ' ')) << r;
}
