// The terminal's answers taken out from among typed keys: what comes out as
// the answer and what stays, in order, as keys.

#include "platform/answers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string ESC = "\x1b";

}  // namespace

TEST(Answers, PositionAmongKeys) {
  struct Case {
    const char* name;
    std::string got;
    bool answered;
    int row, column;
    std::string keys;
  };
  const Case cases[] = {
      {"the answer alone", ESC + "[12;5R", true, 12, 5, ""},
      {"a typed R before it", "abRc" + ESC + "[2;1R", true, 2, 1, "abRc"},
      {"keys after it", ESC + "[2;1Rxy", true, 2, 1, "xy"},
      {"a typed Esc just before it", ESC + ESC + "[3;4R", true, 3, 4, ESC},
      {"a key sequence before it", ESC + "[D" + ESC + "[3;4R", true, 3, 4, ESC + "[D"},
      {"a cut sequence before it", ESC + "[1;" + ESC + "[3;4R", true, 3, 4, ESC + "[1;"},
      {"only the first answer", ESC + "[1;1R" + ESC + "[2;2R", true, 1, 1, ESC + "[2;2R"},
      {"huge numbers", ESC + "[4000000000;77777777R", true, 99999, 99999, ""},
      {"not complete yet", "a" + ESC + "[12;5", false, 0, 0, "a" + ESC + "[12;5"},
      {"a number missing", ESC + "[;5R", false, 0, 0, ESC + "[;5R"},
      {"keys only", "R;1R", false, 0, 0, "R;1R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PositionReply reply = SplitPositionReply(c.got);
    EXPECT_EQ(reply.answered, c.answered);
    EXPECT_EQ(reply.row, c.row);
    EXPECT_EQ(reply.column, c.column);
    EXPECT_EQ(reply.keys, c.keys);
  }
}

TEST(Answers, CursorStyleAmongKeys) {
  const std::string attributes = ESC + "[?62;22c";
  struct Case {
    const char* name;
    std::string got;
    bool answered;
    int style;
    std::string keys;
  };
  const Case cases[] = {
      {"both answers", ESC + "P1$r2 q" + ESC + "\\" + attributes, true, 2, ""},
      {"0 for 1", ESC + "P0$r4 q" + ESC + "\\" + attributes, true, 4, ""},
      {"no number: the default", ESC + "P1$r q" + ESC + "\\" + attributes, true, 0, ""},
      {"keys around both", "a" + ESC + "P1$r6 q" + ESC + "\\b" + attributes + "c", true, 6, "abc"},
      {"a typed Esc before the answer", ESC + ESC + "P1$r2 q" + ESC + "\\" + attributes, true, 2, ESC},
      {"the query unknown", ESC + "P0$r" + ESC + "\\" + attributes, true, -1, ESC + "P0$r" + ESC + "\\"},
      {"no style answer", "x" + attributes, true, -1, "x"},
      {"the attributes still to come", ESC + "P1$r2 q" + ESC + "\\x", false, 2, "x"},
      {"a key sequence is no answer", ESC + "[1;5D", false, -1, ESC + "[1;5D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleReply reply = SplitStyleReply(c.got);
    EXPECT_EQ(reply.answered, c.answered);
    EXPECT_EQ(reply.style, c.style);
    EXPECT_EQ(reply.keys, c.keys);
  }
}
