/*
 * Pins down the short text type at its edges with small tables of cases: the 255-byte limit,
 * one-based positions, and how positions and counts outside the text are clipped.
 */
#include "engine/short_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(ShortText, KeepsTheFirst255Bytes) {
  std::string long_text(300, 'x');
  EXPECT_EQ(MakeShortText(long_text).length, 255);
  // 250 bytes leave room for five more, so Join takes "01234" of the ten digits and drops the
  // rest.
  ShortText text = MakeShortText(std::string(250, 'a'));
  Join(text, "0123456789");
  EXPECT_EQ(View(text), std::string(250, 'a') + "01234");
}

TEST(ShortText, PieceInsertDeleteFindClip) {
  ShortText text = MakeShortText("abcdef");
  struct PieceCase { int start, count; const char* expected; };
  // A start below 1 is raised to 1 and the count is kept, so -4 with count 1 still gives "a"; a
  // count past the end is cut.
  for (PieceCase c : {PieceCase{2, 3, "bcd"}, {0, 2, "ab"}, {-4, 1, "a"}, {7, 1, ""}, {5, 99, "ef"}, {3, -1, ""}}) {
    SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.count));
    EXPECT_EQ(View(Piece(text, c.start, c.count)), c.expected);
  }
  struct InsertCase { int position; const char* expected; };
  for (InsertCase c : {InsertCase{1, "XYabcdef"}, {0, "XYabcdef"}, {3, "abXYcdef"}, {7, "abcdefXY"}, {99, "abcdefXY"}}) {
    ShortText copy = text;
    Insert(copy, "XY", c.position);
    EXPECT_EQ(View(copy), c.expected) << c.position;
  }
  struct DeleteCase { int position, count; const char* expected; };
  for (DeleteCase c : {DeleteCase{2, 2, "adef"}, {1, 0, "abcdef"}, {1, -2, "abcdef"}, {5, 9, "abcd"}, {9, 1, "abcdef"}}) {
    ShortText copy = text;
    Delete(copy, c.position, c.count);
    EXPECT_EQ(View(copy), c.expected) << c.position << "," << c.count;
  }
  EXPECT_EQ(Find(text, "cd"), 3);
  EXPECT_EQ(Find(text, "x"), 0);
  ShortText full = MakeShortText(std::string(255, 'z'));
  Insert(full, "A", 1);
  EXPECT_EQ(full.length, 255);
  EXPECT_EQ(full.bytes[0], 'A');
}

TEST(ShortText, BlanksAndTrimRight) {
  struct BlanksCase { int count; int length; };
  // Blanks has a lower ceiling of its own: 200 asked for gives 160, not 200.
  for (BlanksCase c : {BlanksCase{0, 0}, {-3, 0}, {5, 5}, {160, 160}, {200, 160}}) {
    ShortText blanks = Blanks(c.count);
    EXPECT_EQ(View(blanks), std::string(c.length, ' ')) << c.count;
  }
  struct TrimCase { std::string text, trimmed; };
  // Only spaces are trimmed; a tab, a zero byte or 0xff at the end stops it. The explicit length 3
  // keeps the zero byte, where a bare literal would end.
  for (const TrimCase& c : {TrimCase{"ab  ", "ab"}, {"   ", ""}, {"", ""}, {"a \t", "a \t"},
                            {std::string("a \0", 3), std::string("a \0", 3)}, {"a \xff", "a \xff"}}) {
    ShortText text = MakeShortText(c.text);
    TrimRight(text);
    EXPECT_EQ(View(text), c.trimmed);
  }
}
