// The credit line on windows of several widths, on a console in memory.

#include "console/credit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "test_support.h"

// The line ends one column before the right edge, on one row; a window not
// wider than the line gets its first width - 1 characters.
TEST(CreditLine, RightAlignedOnOneRowInAnyWidth) {
  const int width = static_cast<int>(kCredit.size());
  struct Case { int columns; std::string row; };
  const Case cases[] = {
      {80, std::string(79 - width, ' ') + kCredit + " "},
      {200, std::string(199 - width, ' ') + kCredit + " "},
      {width + 1, kCredit + " "},
      {width, kCredit.substr(0, width - 1) + " "},
      {60, kCredit.substr(0, 59) + " "},
      {2, kCredit.substr(0, 1) + " "},
      {1, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    StartMemoryConsole(c.columns, 5);
    MoveCursor(1, 2);
    WriteCreditLine();
    EXPECT_EQ(ScreenBytes(2), c.row);
    EXPECT_EQ(ScreenBytes(3), std::string(c.columns, ' '));
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 3);
  }
}
