// The interpreter follows the PC console driver's subset of ANSI escapes.
//
// Obeyed: CUU A, CUD B, CUF C, CUB D (a count of 0 moves nothing), F and H
// (cursor home / position), J (erase page; sets the form-feed flag), K (erase
// to column 80), s and u (save and restore the position). Ignored: h, l, m,
// n, so colours and modes never reach the text. Any other letter, and every
// other byte after the escape byte, is part of the sequence: ESC, CR, LF and
// FF included, none of them acting.
//
// Where it differs from a literal console driver:
// - the sequence is any bytes up to a terminator; there is no "[" check, the
//   first collected byte is simply dropped before the parameters are read;
// - only the first 255 collected bytes count; the rest are read and dropped;
// - an unfinished sequence at the end of the input is dropped;
// - H without ";" puts the cursor in column 1, H clamps its row to 1..61 and
//   a column of 0 to 1 (columns above 80 are places in the row), a negative
//   count counts as 0, and F with parameters changes nothing.

#include "engine/interpreter.h"

#include <algorithm>
#include <array>
#include <bit>

#include "engine/page.h"

namespace {

constexpr std::string_view kTerminators = "ABCDFHJKhlmnsu";

constexpr std::array<bool, 256> MakeTable(std::string_view members) {
  std::array<bool, 256> table{};
  for (char c : members) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr std::array<bool, 256> kIsTerminator = MakeTable(kTerminators);
// Bytes that stop a run of printable text: LF, FF, CR and ESC.
constexpr std::array<bool, 256> kIsControl = MakeTable("\n\f\r\x1b");

// --- Finding the next byte of interest eight bytes at a time ---
// Runs of text and escape parameters are short (a few bytes in ANSI art), so
// a byte-by-byte scan takes a mispredicted branch at the end of nearly every
// run. Most runs end within one word of eight bytes: bit tricks mark the
// candidates in it, and a table lookup decides on each candidate.

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// Bytes at..at+7, the first in the lowest bits.
uint64_t LoadWord(const unsigned char* at) {
  uint64_t word = 0;
  for (int i = 7; i >= 0; i--) word = word << 8 | at[i];
  return word;
}

// The high bit of every byte of `word` that is not 0.
uint64_t NonZeroBytes(uint64_t word) { return (((word & ~kHighBits) + ~kHighBits) | word) & kHighBits; }

const unsigned char* Candidate(const unsigned char* at, uint64_t marks) {
  return at + std::countr_zero(marks) / 8;
}

// The first LF, FF, CR or ESC from `at` on, or `end`. All four are below
// 0x20, so the bytes below 0x20 are the candidates.
const unsigned char* FindControl(const unsigned char* at, const unsigned char* end) {
  for (; end - at >= 8; at += 8) {
    for (uint64_t marks = ~NonZeroBytes(LoadWord(at) & (0xE0 * kOnes)) & kHighBits; marks != 0; marks &= marks - 1) {
      if (kIsControl[*Candidate(at, marks)]) return Candidate(at, marks);
    }
  }
  while (at < end && !kIsControl[*at]) at++;
  return at;
}

// The first sequence terminator from `at` on, or `end`. Parameters are
// mostly digits and ";" (0x30 to 0x3F), so the other bytes are the
// candidates.
const unsigned char* FindTerminator(const unsigned char* at, const unsigned char* end) {
  for (; end - at >= 8; at += 8) {
    for (uint64_t marks = NonZeroBytes((LoadWord(at) & (0xF0 * kOnes)) ^ (0x30 * kOnes)); marks != 0;
         marks &= marks - 1) {
      if (kIsTerminator[*Candidate(at, marks)]) return Candidate(at, marks);
    }
  }
  while (at < end && !kIsTerminator[*at]) at++;
  return at;
}

// State of one file's play, kept across input blocks.
struct PlayState {
  bool inSequence;     // an escape byte was read and no terminator yet
  ShortText collected;  // the sequence's bytes so far, at most 255
};

// Input blocks are large so that the host is called rarely.
constexpr int64_t kBlockSize = 1 << 16;
unsigned char InputBlock[kBlockSize];

// The one place where the interpreter writes the cursor: the row stays on the
// page and the column at 1 or more.
void PlaceCursor(int64_t column, int64_t row) {
  PageBuffer.Cursor.row = static_cast<uint16_t>(std::clamp<int64_t>(row, 1, kPageRows));
  PageBuffer.Cursor.column = static_cast<uint16_t>(std::clamp<int64_t>(column, 1, 65535));
}

// Collects sequence bytes from `bytes` up to a terminator, which it carries
// out. Returns how many bytes it used.
int64_t ContinueSequence(PlayState& state, const unsigned char* bytes, int64_t count) {
  int64_t end = 0;
  while (end < count && !kIsTerminator[bytes[end]]) end++;
  Join(state.collected,
       std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end)));
  if (end == count) return count;
  ApplyEscape(bytes[end], state.collected);
  state.inSequence = false;
  return end + 1;
}

void CarryOut(unsigned char final, std::string_view collected);

std::string_view Bytes(const unsigned char* from, const unsigned char* to) {
  return std::string_view(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
}

// Plays one block. Printable runs go onto the page together; a sequence that
// ends within the block is carried out straight from the block's bytes, and
// only one cut by the block's end is collected into the play state.
void PlayBlock(PlayState& state, const unsigned char* bytes, int64_t count) {
  const unsigned char* at = bytes;
  const unsigned char* end = bytes + count;
  if (state.inSequence) at += ContinueSequence(state, at, count);
  while (at < end) {
    const unsigned char* stop = FindControl(at, end);
    if (stop > at) PutRun(at, stop - at);
    if (stop == end) return;
    at = stop + 1;
    switch (*stop) {
      case '\n':  // LF: next row, same column
        NextRow();
        break;
      case '\f':  // FF: a new page; the erase-page flag is left alone
        ClearPage();
        HomeCursor();
        break;
      case '\r':  // CR: column 1, same row
        PageBuffer.Cursor.column = 1;
        break;
      default: {  // ESC: a sequence begins
        // The first byte ("[" as a rule) is collected whatever it is, so the
        // search for the terminator starts after it unless it is one.
        const unsigned char* final = at < end && !kIsTerminator[*at] ? FindTerminator(at + 1, end) : at;
        if (final == end) {
          state.inSequence = true;
          state.collected.length = 0;
          Join(state.collected, Bytes(at, end));
          return;
        }
        // Colours are most of the sequences in ANSI art and change nothing.
        if (*final != 'm') CarryOut(*final, Bytes(at, final).substr(0, ShortText::kCapacity));
        at = final + 1;
        break;
      }
    }
  }
}

// How far A, B, C and D move: one place without parameters.
int64_t MoveCount(std::string_view p) { return p.empty() ? 1 : ParseCount(p); }

}  // namespace

bool IsEscapeTerminator(unsigned char byte) { return kIsTerminator[byte]; }

uint16_t ParseCount(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') at++;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) at++;
  uint16_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; at++) {
    value = static_cast<uint16_t>(value * 10 + (text[at] - '0'));
  }
  return negative ? 0 : value;
}

void ApplyEscape(unsigned char final, const ShortText& collected) { CarryOut(final, View(collected)); }

namespace {

// ApplyEscape on collected bytes wherever they are (at most 255 of them).
void CarryOut(unsigned char final, std::string_view collected) {
  std::string_view p = collected;
  p.remove_prefix(std::min<size_t>(1, p.size()));
  int64_t column = PageBuffer.Cursor.column;
  int64_t row = PageBuffer.Cursor.row;
  switch (final) {
    case 'A':  // CUU: cursor up, stopping at row 1
      if (int64_t count = MoveCount(p); count > 0) PlaceCursor(column, std::max<int64_t>(row - count, 1));
      break;
    case 'B':  // CUD: cursor down, stopping at row 61
      if (int64_t count = MoveCount(p); count > 0) PlaceCursor(column, std::min<int64_t>(row + count, kPageRows));
      break;
    case 'C':  // CUF: cursor right, stopping at column 80
      if (int64_t count = MoveCount(p); count > 0 && (!p.empty() || column < kPageColumns)) {
        PlaceCursor(std::min<int64_t>(column + count, kPageColumns), row);
      }
      break;
    case 'D':  // CUB: cursor left, stopping at column 1
      if (int64_t count = MoveCount(p); count > 0) PlaceCursor(std::max<int64_t>(column - count, 1), row);
      break;
    case 'F':  // cursor home; with parameters nothing
      if (p.empty()) HomeCursor();
      break;
    case 'H': {  // CUP: row;column, both clamped onto the page
      if (p.empty()) {
        HomeCursor();
        break;
      }
      size_t separator = p.find(';');
      int64_t newColumn = separator == std::string_view::npos ? 1 : ParseCount(p.substr(separator + 1));
      PlaceCursor(newColumn, ParseCount(p));
      break;
    }
    case 'J':  // ED: every form clears the whole page and sets the flag
      ClearPage();
      HomeCursor();
      PageBuffer.ClearSeen = true;
      break;
    case 'K': {  // EL: blank from the cursor to column 80; the cursor stays
      ShortText& line = PageRow(PageBuffer.Cursor.row);
      int64_t last = std::min<int64_t>(kPageColumns, line.length);
      for (int64_t c = column; c <= last; c++) line.bytes[c - 1] = ' ';
      break;
    }
    case 's':  // SCP: save the position for this and later files
      SaveCursor(PageBuffer.Cursor.column, PageBuffer.Cursor.row);
      break;
    case 'u':  // RCP: restore it
      RestoreCursor();
      break;
    default:  // h, l, m, n: modes and colours, nothing on the page
      break;
  }
}

}  // namespace

void AnsiInterpreter(ByteSource input, int64_t size) {
  ClearPage();
  HomeCursor();
  PlayState state{};
  int64_t remaining = size;
  while (remaining > 0) {
    int64_t got = input.read(input.context, InputBlock, std::min(remaining, kBlockSize));
    if (got <= 0) break;  // the file is shorter than its entry said
    PlayBlock(state, InputBlock, got);
    remaining -= got;
  }
}
