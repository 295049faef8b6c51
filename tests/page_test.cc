#include "engine/page.h"

#include <gtest/gtest.h>

#include <string>

TEST(Page, BlanksAndTrimRight) {
  struct BlanksCase { int count; int length; };
  for (BlanksCase c : {BlanksCase{0, 0}, {-3, 0}, {5, 5}, {160, 160}, {200, 160}}) {
    ShortText blanks = Blanks(c.count);
    EXPECT_EQ(View(blanks), std::string(c.length, ' ')) << c.count;
  }
  struct TrimCase { std::string text, trimmed; };
  for (const TrimCase& c : {TrimCase{"ab  ", "ab"}, {"   ", ""}, {"", ""}, {"a \t", "a \t"},
                            {std::string("a \0", 3), std::string("a \0", 3)}, {"a \xff", "a \xff"}}) {
    ShortText text = MakeShortText(c.text);
    TrimRight(text);
    EXPECT_EQ(View(text), c.trimmed);
  }
}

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
