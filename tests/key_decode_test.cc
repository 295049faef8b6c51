// The terminal key decoder, bytes in and PC key bytes out, and the key queue
// of the memory console.

#include "platform/keys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/console.h"

namespace {

// Decoding is checked in three ways: one key at a time from fixed byte strings, key after key from
// a stream, and random streams cut into reads of different sizes. The test helpers follow one
// protocol. A result of length 0 means the decoder has not decided yet, and a positive length is
// the number of bytes to remove before calling again, even when no key came out. The flag passed
// with the bytes says that the wait for more input is over. The last two tests use the memory
// console instead, whose key queue and cursor shape are state that StartMemoryConsole resets.
const std::string ESC = "\x1b";
const std::string CSI = ESC + "[";
const std::string SS3 = ESC + "O";

// What DecodeTerminalKey gives, as one comparable text: the length covered,
// then the key bytes ("" when swallowed).
struct Decoded {
  int length;
  std::string keys;
  bool operator==(const Decoded&) const = default;
};

// Bytes print as numbers because keys may hold 0 and control bytes. The loop variable is unsigned
// so that byte 255 prints as 255, not as -1 where char is signed.
std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  out << "{length " << d.length << ", keys";
  for (unsigned char c : d.keys) out << ' ' << static_cast<int>(c);
  return out << '}';
}

// The string is built from pointer and count, since an extended key begins with a 0 byte that
// would end a C string at once.
Decoded Decode(const std::string& bytes, bool complete) {
  DecodedKey key = DecodeTerminalKey(bytes, complete);
  return {key.length, std::string(reinterpret_cast<const char*>(key.bytes), key.count)};
}

// An extended key is two bytes, 0 and then the scan code. The 0 comes from the count constructor
// because a "\0" literal would convert to an empty string.
std::string Extended(unsigned char scan) { return std::string(1, '\0') + static_cast<char>(scan); }

struct DecodeCase {
  const char* name;
  std::string bytes;
  Decoded expected;  // while more bytes may still follow
};

}  // namespace

TEST(KeyDecode, KeysAndSequences) {
  const DecodeCase cases[] = {
      {"letter", "a", {1, "a"}},
      {"only the first key", "ab", {1, "a"}},
      {"Enter", "\r", {1, "\r"}},
      {"Ctrl-J stays a character", "\n", {1, "\n"}},
      {"Ctrl-C is a character", "\x03", {1, "\x03"}},
      {"Backspace 127", "\x7f", {1, "\b"}},
      {"Backspace 8", "\b", {1, "\b"}},
      {"byte 255", "\xff", {1, "\xff"}},
      {"NUL is Ctrl-2", std::string("\0a", 2), {1, Extended(kScanCtrl2)}},

      {"Left CSI", CSI + "D", {3, Extended(kScanLeft)}},
      {"Right CSI", CSI + "C", {3, Extended(kScanRight)}},
      {"Home CSI", CSI + "H", {3, Extended(kScanHome)}},
      {"End CSI", CSI + "F", {3, Extended(kScanEnd)}},
      {"Left SS3", SS3 + "D", {3, Extended(kScanLeft)}},
      {"Right SS3", SS3 + "C", {3, Extended(kScanRight)}},
      {"Home SS3", SS3 + "H", {3, Extended(kScanHome)}},
      {"End SS3", SS3 + "F", {3, Extended(kScanEnd)}},
      {"Left with modifier 1", CSI + "1;1D", {6, Extended(kScanLeft)}},
      {"Home 1~ (tmux)", CSI + "1~", {4, Extended(kScanHome)}},
      {"Home 7~", CSI + "7~", {4, Extended(kScanHome)}},
      {"End 4~ (tmux)", CSI + "4~", {4, Extended(kScanEnd)}},
      {"End 8~", CSI + "8~", {4, Extended(kScanEnd)}},
      {"Ins", CSI + "2~", {4, Extended(kScanIns)}},
      {"Del", CSI + "3~", {4, Extended(kScanDel)}},
      {"F3 SS3", SS3 + "R", {3, Extended(kScanF3)}},
      {"F3 13~", CSI + "13~", {5, Extended(kScanF3)}},
      {"F3 Linux console", CSI + "[C", {4, Extended(kScanF3)}},
      {"keypad Enter", SS3 + "M", {3, "\r"}},

      {"Ctrl-Left", CSI + "1;5D", {6, Extended(kScanCtrlLeft)}},
      {"Ctrl-Right", CSI + "1;5C", {6, Extended(kScanCtrlRight)}},
      {"Ctrl-Home", CSI + "1;5H", {6, Extended(kScanCtrlHome)}},
      {"Ctrl-End", CSI + "1;5F", {6, Extended(kScanCtrlEnd)}},
      {"Ctrl-Left older form", CSI + "5D", {4, Extended(kScanCtrlLeft)}},
      {"Ctrl-Right SS3", SS3 + "5C", {4, Extended(kScanCtrlRight)}},
      {"Ctrl-Home 1;5~", CSI + "1;5~", {6, Extended(kScanCtrlHome)}},
      {"Ctrl-Home 7;5~", CSI + "7;5~", {6, Extended(kScanCtrlHome)}},
      {"Ctrl-End 4;5~", CSI + "4;5~", {6, Extended(kScanCtrlEnd)}},
      {"Ctrl-End 8;5~", CSI + "8;5~", {6, Extended(kScanCtrlEnd)}},
      {"a sequence and what follows", CSI + "Dxyz", {3, Extended(kScanLeft)}},

      {"Up", CSI + "A", {3, ""}},
      {"Down SS3", SS3 + "B", {3, ""}},
      {"Shift-Left", CSI + "1;2D", {6, ""}},
      {"Alt-Left", CSI + "1;3D", {6, ""}},
      {"Ctrl-Del", CSI + "3;5~", {6, ""}},
      {"Ctrl-F3", SS3 + "5R", {4, ""}},
      {"F5", CSI + "15~", {5, ""}},
      {"F1 SS3", SS3 + "P", {3, ""}},
      {"F1 Linux console", CSI + "[A", {4, ""}},
      {"bare ~", CSI + "~", {3, ""}},
      {"private parameters", CSI + "?1;2c", {7, ""}},
      {"cursor position answer", CSI + "24;80R", {8, ""}},
      {"three parameters", CSI + "1;5;1D", {8, ""}},
      {"intermediate byte", CSI + "2 q", {5, ""}},
      {"cut by a control byte", CSI + "1\x03", {3, ""}},
      {"cut by ESC", CSI + "1" + ESC + "[D", {3, ""}},
      {"DCS answer", ESC + "P1$r2 q" + ESC + "\\a", {10, ""}},
      {"OSC ended by BEL", ESC + "]11;rgb:0/0/0\ab", {15, ""}},
      {"string cut by a sequence", ESC + "Pab" + CSI + "D", {4, ""}},
      {"Alt-x", ESC + "x", {2, ""}},
      {"Alt-Left with ESC ESC", ESC + CSI + "D", {4, ""}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes, false), c.expected);
    EXPECT_EQ(Decode(c.bytes, true), c.expected);  // nothing depends on the wait
  }
}

// A key's bytes that may still grow: the decoder waits while more may come,
// and after the wait takes what is there.
TEST(KeyDecode, UnfinishedInput) {
  struct Case {
    const char* name;
    std::string bytes;
    Decoded afterWait;
  };
  // After the wait, each row's length equals its whole input, so nothing is left to be taken for
  // typing: ESC P1$r2 q is 8 bytes, and 9 with the extra ESC. Of these rows, just the lone ESC
  // yields a key.
  const Case cases[] = {
      {"lone ESC is the Esc key", ESC, {1, "\x1b"}},
      {"CSI", CSI, {2, ""}},
      {"CSI with parameters", CSI + "1;5", {5, ""}},
      {"SS3", SS3, {2, ""}},
      {"Linux console prefix", CSI + "[", {3, ""}},
      {"DCS without ST", ESC + "P1$r2 q", {8, ""}},
      {"DCS with half an ST", ESC + "P1$r2 q" + ESC, {9, ""}},
      {"ESC ESC", ESC + ESC, {2, ""}},
      {"ESC ESC [", ESC + CSI, {3, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parentheses around Decoded{0, ""} are needed because the preprocessor would otherwise
    // split the macro arguments at the comma inside the braces.
    EXPECT_EQ(Decode(c.bytes, false), (Decoded{0, ""}));
    EXPECT_EQ(Decode(c.bytes, true), c.afterWait);
  }
  // Empty input gives length 0 even when the wait is over, so a loop that drains a buffer must
  // test for empty itself.
  EXPECT_EQ(Decode("", false), (Decoded{0, ""}));
  EXPECT_EQ(Decode("", true), (Decoded{0, ""}));
}

// A stream of several keys, decoded one after the other, as the reader does.
TEST(KeyDecode, StreamOfKeys) {
  // The DCS answer and CSI 9x are swallowed between real keys, so their neighbours show whether
  // exactly the right number of bytes was removed.
  std::string stream = "a" + CSI + "1;5D" + ESC + "P1$r4 q" + ESC + "\\" + "\x7f" + CSI + "3~" + CSI + "9x" + "\r";
  std::string keys;
  while (!stream.empty()) {
    DecodedKey key = DecodeTerminalKey(stream, false);
    // Every sequence in the stream is complete, so 0 is a failure here; without this stop, erasing
    // nothing would repeat the loop forever.
    ASSERT_GT(key.length, 0);
    keys.append(reinterpret_cast<const char*>(key.bytes), key.count);
    stream.erase(0, key.length);
  }
  EXPECT_EQ(keys, "a" + Extended(kScanCtrlLeft) + "\b" + Extended(kScanDel) + "\r");
}

namespace {

// The key bytes of `stream` as the reader gets them when the bytes arrive
// `chunk` at a time and the wait ends only after the last one.
std::string DecodeInChunks(const std::string& stream, size_t chunk) {
  std::string pending, keys;
  for (size_t at = 0; at < stream.size(); at += chunk) {
    pending += stream.substr(at, chunk);
    while (true) {
      DecodedKey key = DecodeTerminalKey(pending, false);
      // Length 0 covers both an emptied buffer and an unfinished sequence; either way the next
      // chunk is needed.
      if (key.length == 0) break;
      keys.append(reinterpret_cast<const char*>(key.bytes), key.count);
      pending.erase(0, key.length);
    }
  }
  while (!pending.empty()) {
    DecodedKey key = DecodeTerminalKey(pending, true);
    // With the wait over, a non-empty buffer must give a length from 1 to its size. Zero would
    // loop forever, and a length past the end would go unnoticed because erase stops at the end of
    // the string.
    if (key.length <= 0 || key.length > static_cast<int>(pending.size())) return "stuck";
    keys.append(reinterpret_cast<const char*>(key.bytes), key.count);
    pending.erase(0, key.length);
  }
  return keys;
}

}  // namespace

// However a stream is split into reads, it gives the same keys: the decoder
// never decides before the bytes that would change its mind have come.
TEST(KeyDecode, RandomStreamsSplitAnywhere) {
  // Characters are picked by index, so the repeated ESC, [, O and ; come up more often and form
  // more sequences. The letters s, t, u and k are absent, so passed-through text cannot spell
  // "stuck".
  const std::string alphabet = "\x1b\x1b\x1b[[[OOO0123456789;;;~~ACDFHMPRqc$\\ ]^_X\a\x7f\x03az";
  // The fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937 random(20251220);
  for (int run = 0; run < 2000; run++) {
    std::string stream;
    int length = std::uniform_int_distribution<int>(1, 40)(random);
    for (int i = 0; i < length; i++) {
      stream += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    }
    // The whole stream as a single chunk is the reference for the split runs. Its length is at
    // least 1, which keeps the chunk size valid.
    std::string whole = DecodeInChunks(stream, stream.size());
    ASSERT_NE(whole, "stuck");
    for (size_t chunk : {1u, 2u, 3u}) {
      ASSERT_EQ(DecodeInChunks(stream, chunk), whole) << "chunks of " << chunk;
    }
  }
}

// One extended key takes two reads, first 0 and then its scan code, here 0x4B for Left.
TEST(KeyQueue, ExtendedKeyThenEnterWhenEmpty) {
  StartMemoryConsole(80, 25);
  PushKeys("x" + Extended(kScanLeft));
  EXPECT_EQ(ReadKeyByte(), 'x');
  EXPECT_EQ(ReadKeyByte(), 0);
  EXPECT_EQ(ReadKeyByte(), 0x4B);
  EXPECT_EQ(ReadKeyByte(), 13);  // nothing left: Enter
  StartMemoryConsole(80, 25);    // a fresh console has no keys left over
  PushKeys("a");
  StartMemoryConsole(80, 25);
  EXPECT_EQ(ReadKeyByte(), 13);
}

// The shape starts as 6 to 7, and a new console drops the 1 to 7 set before it.
TEST(CursorShapes, LastSetElseUnderline) {
  StartMemoryConsole(80, 25);
  EXPECT_EQ(GetCursorShape().start, 6);
  EXPECT_EQ(GetCursorShape().end, 7);
  SetCursorShape(1, 7);
  EXPECT_EQ(GetCursorShape().start, 1);
  EXPECT_EQ(GetCursorShape().end, 7);
  StartMemoryConsole(80, 25);
  EXPECT_EQ(GetCursorShape().start, 6);
}
