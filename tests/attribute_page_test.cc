#include "engine/attribute_page.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/interpreter.h"
#include "engine/page.h"

namespace {

// A page of `rows` rows, attributes at the start of a file.
void FreshPage(int rows) {
  SetPageRows(rows);
  SetReading(Reading::kConsole);
  ResetAttributes();
}

// The sequence `ESC[` + `parameters` + `final`.
void Sequence(unsigned char final, const std::string& parameters) {
  TakeColourSequence(final, reinterpret_cast<const unsigned char*>(parameters.data()), static_cast<int>(parameters.size()));
}

// Sets the current attribute as `ESC[` + `parameters` + `m` would.
void Colour(const std::string& parameters) { Sequence('m', parameters); }

uint8_t ByteAt(int row, int column) { return CellAt(row, column).attribute; }

class AttributePageTest : public testing::Test {
 protected:
  void TearDown() override {
    SetReading(Reading::kConsole);
    SetPageRows(kDefaultPageRows);
    ResetAttributes();
  }
};

TEST_F(AttributePageTest, StartsGreyOnBlackEverywhere) {
  FreshPage(3);
  Colour("1;31;44");
  PaintCells(2, 1, kAttributeColumns);
  ResetAttributes();
  EXPECT_EQ(AttributeBuffer.current, kStartColours);
  for (int r = 1; r <= 3; r++) {
    for (int c : {1, 80, kAttributeColumns}) EXPECT_EQ(CellAt(r, c), kStartColours) << r << "," << c;
  }
}

TEST_F(AttributePageTest, PaintTakesTheCurrentAttributeWithinTheRow) {
  FreshPage(3);
  Colour("33;41");
  PaintCells(2, 5, 7);
  Colour("0");
  PaintCells(2, 0, 1);                      // a start below 1 counts as 1
  Colour("5");
  PaintCells(2, 254, 400);                  // clipped to the row's places
  PaintCells(2, 9, 8);                      // an empty range paints nothing
  EXPECT_EQ(ByteAt(2, 1), 0x07);
  EXPECT_EQ(ByteAt(2, 4), 0x07);
  EXPECT_EQ(ByteAt(2, 5), 0x46);
  EXPECT_EQ(ByteAt(2, 7), 0x46);
  EXPECT_EQ(ByteAt(2, 8), 0x07);
  EXPECT_EQ(ByteAt(2, 9), 0x07);
  EXPECT_EQ(ByteAt(2, 253), 0x07);
  EXPECT_EQ(ByteAt(2, 254), 0x87);
  EXPECT_EQ(ByteAt(2, kAttributeColumns), 0x87);
  EXPECT_EQ(ByteAt(1, 5), 0x07);
  EXPECT_EQ(ByteAt(3, 5), 0x07);
}

TEST_F(AttributePageTest, ClearAndScrollBringInTheCurrentAttribute) {
  FreshPage(3);
  Colour("44");
  ClearAttributes();
  for (int r = 1; r <= 3; r++) EXPECT_EQ(ByteAt(r, 200), 0x17);
  Colour("0");
  for (int r = 1; r <= 3; r++) {
    Colour(std::to_string(30 + r));
    PaintCells(r, 1, 1);
  }
  Colour("0;42");
  ScrollAttributes();  // rows 2 and 3 move up, row 3 comes in green
  EXPECT_EQ(ByteAt(1, 1), 0x02);
  EXPECT_EQ(ByteAt(2, 1), 0x06);
  EXPECT_EQ(ByteAt(3, 1), 0x27);
  EXPECT_EQ(ByteAt(3, kAttributeColumns), 0x27);
  // Round the ring more than once: each row keeps its place.
  for (int k = 0; k < 7; k++) {
    Colour("0;" + std::to_string(40 + k));
    ScrollAttributes();
    PaintCells(3, 2, 2);
  }
  EXPECT_EQ(ByteAt(1, 1), 0x17);
  EXPECT_EQ(ByteAt(2, 2), 0x57);
  EXPECT_EQ(ByteAt(3, 1), 0x37);
}

TEST_F(AttributePageTest, SideRowsOnlyWhereTheByteCannotSay) {
  FreshPage(61);
  SetReading(Reading::kModern);
  Colour("1;34;45;5");  // all in the byte
  ClearAttributes();
  PaintCells(10, 1, 80);
  EXPECT_EQ(SideRowsInUse(), 0);

  Colour("38;2;1;2;3");
  PaintCells(4, 3, 4);
  EXPECT_EQ(SideRowsInUse(), 1);
  CellColours cell = CellAt(4, 3);
  EXPECT_EQ(cell.foreground, kRgbColour | 0x010203);
  EXPECT_EQ(cell.attribute, 0xD9);
  // The byte-only cells of that row read as before, and painting them again
  // with a byte-only attribute forgets the side colours.
  EXPECT_EQ(CellAt(4, 2), (CellColours{0xD9, 0, kByteColour, kByteColour}));
  Colour("0;7");
  PaintCells(4, 4, 4);
  EXPECT_EQ(CellAt(4, 4), (CellColours{0x07, kReverse, kByteColour, kByteColour}));
  Colour("0");
  PaintCells(4, 3, 4);
  EXPECT_EQ(CellAt(4, 3), kStartColours);

  // A scroll brings the row's side row back to the pool; so does a clear.
  Colour("48;5;200");
  PaintCells(1, 1, 1);
  EXPECT_EQ(SideRowsInUse(), 2);
  Colour("0");
  ScrollAttributes();
  EXPECT_EQ(SideRowsInUse(), 1);  // row 1 scrolled out: its slot came in as the bottom row, fresh
  EXPECT_EQ(CellAt(61, 1), kStartColours);
  ClearAttributes();
  EXPECT_EQ(SideRowsInUse(), 0);

  // An erase in a colour the byte cannot say costs nothing until rows are
  // drawn on, and then only the rows drawn on hold their cells; so do erases
  // of rows in any colours, and scrolls.
  Colour("48;2;9;9;9");
  ClearAttributes();
  EXPECT_EQ(SideRowsInUse(), 0);
  EXPECT_EQ(CellAt(61, kAttributeColumns).background, kRgbColour | 0x090909);
  Colour("0");
  PaintCells(3, 1, 1);
  EXPECT_EQ(SideRowsInUse(), 1);
  EXPECT_EQ(CellAt(3, 1), kStartColours);
  EXPECT_EQ(CellAt(3, 2).background, kRgbColour | 0x090909);
  EXPECT_EQ(CellAt(2, 1).background, kRgbColour | 0x090909);
  EXPECT_EQ(CellAt(4, 1).background, kRgbColour | 0x090909);
  Colour("48;2;9;9;9");
  PaintRows(10, 61);  // in the erase's own colours: nothing to do
  EXPECT_EQ(SideRowsInUse(), 1);
  EXPECT_EQ(CellAt(12, 7).background, kRgbColour | 0x090909);
  Colour("48;2;1;1;1");
  PaintRows(5, 6);
  EXPECT_EQ(SideRowsInUse(), 1);
  EXPECT_EQ(CellAt(6, 255).background, kRgbColour | 0x010101);
  EXPECT_EQ(CellAt(4, 255).background, kRgbColour | 0x090909);
  Colour("0");
  ScrollAttributes();
  EXPECT_EQ(SideRowsInUse(), 1);
  EXPECT_EQ(CellAt(2, 1), kStartColours);
  EXPECT_EQ(CellAt(2, 2).background, kRgbColour | 0x090909);
  EXPECT_EQ(CellAt(5, 1).background, kRgbColour | 0x010101);
  EXPECT_EQ(CellAt(60, 1).background, kRgbColour | 0x090909);
  EXPECT_EQ(CellAt(61, 1), kStartColours);
  ResetAttributes();
  EXPECT_EQ(SideRowsInUse(), 0);
}

// Random paints, erases of rows, clears and scrolls in changing colours, on
// small pages and with pages of side rows, against a page that holds every
// cell: each cell reads the same, and the rows past AttributeRowsInUse are
// the last erased page's blanks.
TEST_F(AttributePageTest, ErasesAndScrollsAgreeWithAPageOfEveryCell) {
  const CellColours kColours[] = {
      kStartColours,
      {0x1E, 0, kByteColour, kByteColour},
      {0x07, 0, kRgbColour | 0x123456, kByteColour},
      {0x70, kReverse, kByteColour, kIndexedColour | 200},
      {0x07, 0, kByteColour, kRgbColour | 0x010203},
  };
  std::mt19937 random(7);
  for (int rows : {1, 2, 3, 7}) {
    SCOPED_TRACE(rows);
    FreshPage(rows);
    std::vector<std::vector<CellColours>> model(rows + 1, std::vector<CellColours>(kAttributeColumns + 1, kStartColours));
    CellColours blank = kStartColours;
    for (int step = 0; step < 6000; step++) {
      const CellColours& current = AttributeBuffer.current;
      const int row = 1 + static_cast<int>(random() % rows);
      switch (random() % 8) {
        case 0:
        case 1: {  // placed bytes, or a part of a row erased
          int first = static_cast<int>(random() % 260);
          int last = first + static_cast<int>(random() % 90);
          PaintCells(row, first, last);
          for (int c = std::max(first, 1); c <= std::min(last, kAttributeColumns); c++) model[row][c] = current;
          break;
        }
        case 2:
        case 3: {  // rows erased: below or above the cursor, or none
          int first = random() % 2 ? 1 : row + 1;
          int last = first == 1 ? row - 1 : rows;
          PaintRows(first, last);
          for (int r = first; r <= last; r++) model[r].assign(kAttributeColumns + 1, current);
          break;
        }
        case 4:
          ClearAttributes();
          for (auto& cells : model) cells.assign(kAttributeColumns + 1, current);
          blank = current;
          break;
        case 5:
          ScrollAttributes();
          model.erase(model.begin() + 1);
          model.emplace_back(kAttributeColumns + 1, current);
          break;
        default:
          AttributeBuffer.current = kColours[random() % std::size(kColours)];
          break;
      }
      for (int r = 1; r <= rows; r++) {
        for (int c : {1, static_cast<int>(1 + random() % kAttributeColumns), kAttributeColumns}) {
          ASSERT_EQ(CellAt(r, c), model[r][c]) << "step " << step << ", row " << r << ", column " << c;
        }
        if (r > AttributeRowsInUse()) {
          ASSERT_EQ(model[r][1 + random() % kAttributeColumns], blank) << "step " << step << ", row " << r;
        }
      }
    }
  }
}

TEST_F(AttributePageTest, SequencesFollowTheReading) {
  FreshPage(3);
  Sequence('m', "7");
  EXPECT_EQ(AttributeBuffer.current, (CellColours{0x70, 0, kByteColour, kByteColour}));
  Sequence('h', "?33");
  EXPECT_TRUE(AttributeBuffer.iceSwitch);
  Sequence('m', "0");
  EXPECT_TRUE(AttributeBuffer.iceSwitch);  // colours leave the switch alone
  Sequence('l', "?33");
  EXPECT_FALSE(AttributeBuffer.iceSwitch);
  SetReading(Reading::kModern);
  Sequence('m', "7");
  EXPECT_EQ(AttributeBuffer.current, (CellColours{0x07, kReverse, kByteColour, kByteColour}));
  Sequence('t', "1;0;0;255");
  EXPECT_EQ(AttributeBuffer.current.foreground, kRgbColour | 0x0000FF);
}

}  // namespace
