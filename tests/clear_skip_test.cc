// What is played of an input that can seek: the stretches that lead the
// cursor to the last s before the last full clear, from the cursor's anchor
// before it (a clear or an H), and everything after that clear; found from
// the end in blocks of any size, with every byte still read once. What is
// carried over the clear is checked against the reference player in the
// interpreter's tables (PlaysFromTheLastClear).

#include "engine/clear_skip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/interpreter.h"
#include "engine/page.h"

namespace {

struct CountedInput {
  std::string bytes;
  size_t at = 0;        // where read goes on
  size_t readBytes = 0;  // bytes handed out by read
  int readsAt = 0;       // calls of readAt
  size_t readAtBytes = 0;  // bytes handed out by readAt
};

int64_t Read(void* context, unsigned char* buffer, int64_t capacity) {
  auto* input = static_cast<CountedInput*>(context);
  size_t take = std::min(static_cast<size_t>(capacity), input->bytes.size() - input->at);
  std::copy_n(input->bytes.data() + input->at, take, buffer);
  input->at += take;
  input->readBytes += take;
  return static_cast<int64_t>(take);
}

int64_t ReadAt(void* context, int64_t offset, unsigned char* buffer, int64_t capacity) {
  auto* input = static_cast<CountedInput*>(context);
  input->readsAt++;
  size_t from = std::min(static_cast<size_t>(offset), input->bytes.size());
  size_t take = std::min(static_cast<size_t>(capacity), input->bytes.size() - from);
  std::copy_n(input->bytes.data() + from, take, buffer);
  input->readAtBytes += take;
  return static_cast<int64_t>(take);
}

void Record(void* played, const unsigned char* bytes, int64_t count) {
  static_cast<std::string*>(played)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

}  // namespace

TEST(ClearSkip, PlayStartsAfterTheLastClear) {
  struct SkipCase {
    const char* name;
    std::string file;
    size_t playedFrom;
    // In smaller blocks the walk back from a byte to the escape byte before
    // it does not fit, and the file is played from its start.
    int64_t fewestBytes = 0;
    std::string followed = "";  // played before that, for the cursor
  };
  const std::string ESC = "\x1b";
  std::vector<SkipCase> cases = {
      {"no clear", "abc" + ESC + "[2;3H", 0},
      {"FF in text", "a\fb", 2},
      {"the last of several FFs", "a\fb\fc", 4},
      {"FF inside a sequence", "a" + ESC + "[\fmb", 0},
      {"FF inside and after a sequence", ESC + "[\fm\fb", 5},
      {"J ends a sequence", "ab" + ESC + "[2Jcd", 6},
      {"J in text", "abJcd", 0},
      {"J after a collected ESC", ESC + "[" + ESC + "[2Jx", 6},
      {"J right after ESC", "a" + ESC + "Jb", 3},
      {"J as a parameter byte", ESC + "[J2Jx", 3},
      {"FF in an unfinished sequence", "a\fb" + ESC + "[\f", 2},
      {"FF after a terminator, then ESC", ESC + "[m\f" + ESC + "[2", 4},
      {"FF between two sequences", ESC + "[1m\f" + ESC + "[2mx", 5},
      {"a clear at the very end", "ab\f", 3},
      // In blocks of 8 read back from the end, the last starts at the 2.
      {"an erase cut by a block", std::string(13, 'x') + ESC + "[2J" + std::string(6, 'y'), 17},
      {"s after an H", "ab" + ESC + "[5;5Hxy" + ESC + "[szz\fend", 16, 0, ESC + "[5;5Hxy" + ESC + "[s"},
      {"s without an anchor before it", "xy" + ESC + "[s\fe", 6, 0, "xy" + ESC + "[s"},
      {"s after an FF", "a\fb" + ESC + "[s\fc", 7, 0, "\fb" + ESC + "[s"},
      {"H whose sequence began at an earlier ESC", "q" + ESC + ESC + "[5;5Hw" + ESC + "[s\f!", 13, 0,
       ESC + ESC + "[5;5Hw" + ESC + "[s"},
      {"u after an s after the anchor", ESC + "[2;2H" + ESC + "[sa" + ESC + "[3;3H" + ESC + "[sb" + ESC + "[u" + ESC + "[s\fe",
       27, 0, ESC + "[3;3H" + ESC + "[sb" + ESC + "[u" + ESC + "[s"},
      {"u between the anchor and s", ESC + "[2;2H" + ESC + "[sa" + ESC + "[3;3H" + ESC + "[u" + ESC + "[s\fe", 23, 0,
       ESC + "[2;2H" + ESC + "[s" + ESC + "[3;3H" + ESC + "[u" + ESC + "[s"},
      {"a sequence longer than a block", ESC + "[" + std::string(40, '1') + "\f2J" + "\fz", 46, 45},
  };
  // More u than stretches are kept: the cursor is followed from the start.
  std::string chain;
  for (int i = 0; i < 20; i++) chain += ESC + "[2;2H" + ESC + "[u" + ESC + "[s";
  cases.push_back({"a long chain of u", chain + "\fe", chain.size() + 1, 0, chain});
  for (const SkipCase& c : cases) {
    // Blocks of a few bytes, so that walks back are cut, and one block for
    // the whole file.
    for (int64_t capacity : {8, 13, 1 << 16}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(capacity));
      ResetPageBuffer();
      CountedInput input{c.file};
      std::vector<unsigned char> block(capacity + 64);
      std::string played;
      PlayFromLastClear({Read, &input, ReadAt}, static_cast<int64_t>(c.file.size()), block.data(), capacity,
                        {Record, &played}, Reading::kConsole);
      EXPECT_EQ(played, capacity < c.fewestBytes ? c.file : c.followed + c.file.substr(c.playedFrom));
      EXPECT_EQ(input.readBytes, c.file.size());
      // For a page that keeps its colours the same is played, and every
      // byte not played before the clear is given for its colours, each
      // byte once and in file order.
      ResetPageBuffer();
      CountedInput again{c.file};
      std::string colourPlayed, inOrder;
      auto both = [](void* strings, const unsigned char* bytes, int64_t count) {
        auto* pair = static_cast<std::pair<std::string*, std::string*>*>(strings);
        Record(pair->first, bytes, count);
        Record(pair->second, bytes, count);
      };
      auto coloursOnly = [](void* strings, const unsigned char* bytes, int64_t count) {
        Record(static_cast<std::pair<std::string*, std::string*>*>(strings)->second, bytes, count);
      };
      std::pair<std::string*, std::string*> strings{&colourPlayed, &inOrder};
      PlayFromLastClear({Read, &again, ReadAt}, static_cast<int64_t>(c.file.size()), block.data(), capacity,
                        {both, &strings, coloursOnly}, Reading::kConsole);
      EXPECT_EQ(colourPlayed, played);
      EXPECT_EQ(inOrder, c.file);
    }
  }
}

// The last clear is looked for among the last 16 blocks, or the last eighth
// of a larger file; one further back, or none, and the file is played from
// its start, searched no further back than that reach. What leads the cursor
// to an s is still found however far before a clear within reach it lies.
TEST(ClearSkip, LooksForTheLastClearNearTheEnd) {
  const std::string ESC = "\x1b";
  for (size_t capacity : {8, 13}) {
    const size_t reach = 16 * capacity;
    const size_t large = 256 * capacity;  // a file whose last eighth is 32 blocks
    // Text of a terminator letter, so that every walk back from a byte fits a
    // block and only the reach decides.
    const std::string pad(40, 'm');
    struct ReachCase {
      const char* name;
      std::string file;
      size_t playedFrom;  // the whole file when 0
      std::string followed = "";
    };
    const std::vector<ReachCase> cases = {
        {"a clear just inside the reach", pad + "\f" + std::string(reach - 1, 'b'), 41},
        {"a clear just outside the reach", pad + "\f" + std::string(reach, 'b'), 0},
        {"no clear, three reaches long", std::string(3 * reach, 'm'), 0},
        {"an erase begun before the reach, its J just inside",
         pad + ESC + "[2J" + std::string(reach - 1, 'b'), 44},
        {"an erase just outside the reach", pad + ESC + "[2J" + std::string(reach, 'b'), 0},
        {"FF inside a sequence begun before the reach",
         "\f" + pad.substr(1) + ESC + "[\fm" + std::string(reach - 2, 'b'), 0},
        {"a clear just inside the last eighth",
         std::string(large - large / 8, 'm') + "\f" + std::string(large / 8 - 1, 'b'), large - large / 8 + 1},
        {"a clear just outside the last eighth",
         std::string(large - large / 8 - 1, 'm') + "\f" + std::string(large / 8, 'b'), 0},
        {"s far before a clear within reach",
         ESC + "[5;5H" + ESC + "[s" + std::string(3 * reach, 'm') + "\fe", 3 * reach + 10, ESC + "[5;5H" + ESC + "[s"},
    };
    for (const ReachCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(capacity));
      ResetPageBuffer();
      CountedInput input{c.file};
      std::vector<unsigned char> block(capacity + 64);
      std::string played;
      PlayFromLastClear({Read, &input, ReadAt}, static_cast<int64_t>(c.file.size()), block.data(),
                        static_cast<int64_t>(capacity), {Record, &played}, Reading::kConsole);
      EXPECT_EQ(played, c.followed + c.file.substr(c.playedFrom));
      EXPECT_EQ(input.readBytes, c.file.size());
      if (c.playedFrom == 0) {
        EXPECT_LE(input.readAtBytes, std::max(reach, c.file.size() / 8) + capacity);
      }
    }
  }
}

// A file shorter than its size said is played up to its physical end: from
// its last clear when it fits one block, else from its start.
TEST(ClearSkip, AShorterFileIsPlayedToItsEnd) {
  const std::string file = "ab\fcd\fef";
  for (int64_t capacity : {8, 1 << 16}) {
    SCOPED_TRACE(capacity);
    ResetPageBuffer();
    CountedInput input{file};
    std::vector<unsigned char> block(capacity + 64);
    std::string played;
    PlayFromLastClear({Read, &input, ReadAt}, static_cast<int64_t>(file.size()) + 100, block.data(), capacity,
                      {Record, &played}, Reading::kConsole);
    EXPECT_EQ(played, capacity < 100 ? file : "ef");
    EXPECT_EQ(input.readBytes, file.size());
  }
}

// The interpreter takes the skip where the input can seek: a file of more
// than one block is looked at from its end first.
TEST(ClearSkip, TheInterpreterSkipsWhereTheInputCanSeek) {
  ResetPageBuffer();
  CountedInput input{std::string(100000, 'a') + "\fb"};
  AnsiInterpreter({Read, &input, ReadAt}, static_cast<int64_t>(input.bytes.size()));
  EXPECT_GT(input.readsAt, 0);
  EXPECT_EQ(input.readBytes, input.bytes.size());
  EXPECT_EQ(View(PageRow(1)).substr(0, 2), "b ");
}

// Under the modern reading a full clear is J in mode 2 or 3, the final of a
// sequence that acts; ESC 7 saves and ESC 8 restores as s and u do, and f
// fixes the cursor as H does. A clear, s or ESC 7 the search finds may lie
// inside a string or after a SUB: then the file is played from its start.
TEST(ClearSkip, TheModernReadingsClears) {
  const std::string ESC = "\x1b";
  const std::string erase = ESC + "[2J";
  struct ModernCase {
    const char* name;
    std::string file;
    std::string after;  // what is played after the clear; the whole file when empty
    std::string followed = "";
  };
  const std::vector<ModernCase> cases = {
      {"no clear", "abc" + ESC + "[2;3H", ""},
      {"J 2 clears", "ab" + erase + "cd", "cd"},
      {"J 3 clears", "ab" + ESC + "[3Jcd", "cd"},
      {"J 0 and 1 do not", "ab" + ESC + "[J" + ESC + "[1Jcd", ""},
      {"a private marker or an intermediate byte", "ab" + ESC + "[?2J" + ESC + "[2 Jcd", ""},
      {"the mode is read as a count", "ab" + ESC + "[02;7Jcd", "cd"},
      {"FF is a glyph", "a\fb", ""},
      {"J in text", "ab2Jcd", ""},
      {"controls that go on before [ and inside", "a" + ESC + "\n[2\rJb", "b"},
      {"ESC abandons a sequence", "a" + ESC + "[1" + erase + "b", "b"},
      {"DEL abandons a sequence", "a" + ESC + "[2\x7fJb", ""},
      {"a final before J ends the sequence", "a" + ESC + "[[2Jb", ""},
      {"the last of two clears", erase + "a" + ESC + "[3Jb", "b"},
      {"a clear inside a string", "a" + ESC + "]0;" + erase + "\x07" "b", ""},
      {"a clear after a string", ESC + "]0;t\x07" + erase + "b", "b"},
      {"a string ended by ESC backslash before the clear", ESC + "Px" + ESC + "\\" + erase + "b", "b"},
      {"a string opened after controls that go on", ESC + "\t\x01]" + erase + "\x07" "b", ""},
      {"ESC ( ] opens no string", ESC + "(]" + erase + "b", "b"},
      {"a clear after a SUB", "a\x1a" + erase + "b", ""},
      {"a SUB inside a string", ESC + "]\x1a\x07" + erase + "b", "b"},
      {"a SUB after the clear", erase + "a\x1a" "b", "a\x1a" "b"},
      // In blocks of 8, the string's ESC is the first block's last byte.
      {"a string opened across a block boundary", "abcdefg" + ESC + "]x" + erase + "\x07z", ""},
      {"ESC backslash across a block boundary", ESC + "]abcde" + ESC + "\\" + erase + "z", "z"},
      {"s and H before the clear", "a" + ESC + "[5;5Hxy" + ESC + "[s" + erase + "z", "z", ESC + "[5;5Hxy" + ESC + "[s"},
      {"ESC 7 and f before the clear", "a" + ESC + "[5;5f" + ESC + "7" + erase + "z", "z", ESC + "[5;5f" + ESC + "7"},
      {"a clear as the anchor", "a" + erase + "b" + ESC + "[s" + erase + "z", "z", erase + "b" + ESC + "[s"},
      {"an inert H is no anchor", ESC + "[2;2H" + ESC + "[?3;3H" + ESC + "[s" + erase + "z", "z",
       ESC + "[2;2H" + ESC + "[?3;3H" + ESC + "[s"},
      {"ESC 8 between the anchor and s", "a" + ESC + "7" + ESC + "[3;3H" + ESC + "8" + ESC + "7" + erase + "z", "z",
       "a" + ESC + "7" + ESC + "[3;3H" + ESC + "8" + ESC + "7"},
      {"s inside a string before the clear", ESC + "[2;2H" + ESC + "[s" + ESC + "]" + ESC + "[s\x07" + erase + "z", ""},
      {"an anchor inside a string", ESC + "[2;2H" + ESC + "]" + ESC + "[3;3H\x07" + ESC + "[s" + erase + "z", ""},
      {"ESC 7 inside a string ended by BEL", ESC + "]" + ESC + "7\x07" + erase + "z", ""},
      {"a SUB right after ESC before the clear", ESC + "\x1a" + erase + "b", ""},
      {"ESC O, then 2J in text", "a" + ESC + "O2Jb", ""},
      // Long enough for the quick look at 16 and 64 bytes at a time.
      {"a long string ended by ESC backslash", ESC + "P" + std::string(90, 'x') + ESC + "\\" + std::string(40, 'y') + erase + "b",
       "b"},
      {"u and 8 in text between the anchor and s", ESC + "[2;2Hu8" + ESC + "[s" + erase + "z", "z", ESC + "[2;2Hu8" + ESC + "[s"},
      {"a long string of sequences ended by BEL", ESC + "]" + std::string(90, ';') + ESC + "[1m" + std::string(40, 'x') + "\x07" + erase + "b", "b"},
      {"a long string with a clear inside", ESC + "]" + std::string(90, 'x') + erase + std::string(40, 'x') + "\x07b", ""},
      {"long text, then a SUB", std::string(90, 'x') + "\x1a" + std::string(40, 'x') + erase + "b", ""},
      {"long text, then a string", std::string(90, 'x') + ESC + "]" + std::string(40, 'x') + erase + "\x07b", ""},
  };
  for (const ModernCase& c : cases) {
    for (int64_t capacity : {8, 13, 1 << 16}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(capacity));
      ResetPageBuffer();
      CountedInput input{c.file};
      // What lies past the bytes read must not count: "[" there would hide
      // an ESC at a block's end.
      std::vector<unsigned char> block(capacity + 64, '[');
      std::string played;
      PlayFromLastClear({Read, &input, ReadAt}, static_cast<int64_t>(c.file.size()), block.data(), capacity,
                        {Record, &played}, Reading::kModern);
      if (c.after.empty()) {
        // Played from its start, after whatever stretches were played first.
        ASSERT_GE(played.size(), c.file.size());
        EXPECT_EQ(played.substr(played.size() - c.file.size()), c.file);
      } else {
        EXPECT_EQ(played, c.followed + c.after);
      }
      EXPECT_EQ(input.readBytes, c.file.size());
    }
  }
}
