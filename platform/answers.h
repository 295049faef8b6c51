// Terminal answers among typed keys.
//
// While the program waits for the answer to a query, keys typed meanwhile
// arrive before and after it. These take the first complete answer out of
// what came so far, wherever it stands, and leave every other byte, in order,
// as keys. A number in an answer counts as at most 99999. Pure functions:
// the console and the key reader do the waiting.
#pragma once

#include <string>
#include <string_view>

struct PositionReply {
  bool answered;     // an answer ESC [ row ; column R came
  int row, column;   // from the answer, else 0
  std::string keys;  // the other bytes
};
PositionReply SplitPositionReply(std::string_view got);

// The replies to the cursor style query (DECRQSS for DECSCUSR, answered
// ESC P 1 $ r Ps SP q ESC \ or, by some terminals, with 0 for the 1) and to
// the device attributes query (ESC [ ? ... c), which every terminal answers,
// after the style when it knows that query.
struct StyleReply {
  bool answered;     // the attributes answer came: nothing more will
  int style;         // the DECSCUSR Ps; -1 when the terminal did not tell
  std::string keys;  // the other bytes
};
StyleReply SplitStyleReply(std::string_view got);
