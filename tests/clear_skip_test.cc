// Where play starts on an input that can seek: exactly after the last full
// clear, found from the end in blocks of any size, with every byte still
// read once. What is carried over the clear is checked against the reference
// player in the interpreter's tables (PlaysFromTheLastClear).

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
  };
  const std::string ESC = "\x1b";
  const std::vector<SkipCase> cases = {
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
      {"a sequence longer than the blocks", ESC + "[" + std::string(40, '1') + "\f2J" + "\fz", 46},
  };
  for (const SkipCase& c : cases) {
    // Blocks of one byte, of a few, and one block for the whole file.
    for (int64_t capacity : {1, 3, 16, 1 << 16}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(capacity));
      ResetPageBuffer();
      CountedInput input{c.file};
      std::vector<unsigned char> block(capacity + 32);
      std::string played;
      PlayFromLastClear({Read, &input, ReadAt}, static_cast<int64_t>(c.file.size()), block.data(), capacity,
                        {Record, &played});
      EXPECT_EQ(played, c.file.substr(c.playedFrom));
      EXPECT_EQ(input.readBytes, c.file.size());
    }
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
