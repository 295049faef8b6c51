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
// - H without ";" puts the cursor in column 1, H clamps its row to the page and
//   a column of 0 to 1 (columns above 80 are places in the row), a negative
//   count counts as 0, and F with parameters changes nothing.

#include "engine/interpreter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "engine/byte_marks.h"
#include "engine/clear_skip.h"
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

// What the fast paths assume of these bytes. MarkBytes marks as possible
// terminators the bytes of 0x40 and above except "[", and as controls only
// LF, FF, CR and ESC; FindControl takes the bytes below 0x20 as candidates,
// FindTerminator every byte outside 0x30 to 0x3F (digits and ";").
constexpr bool EveryByte(std::string_view bytes, bool (*rule)(unsigned char)) {
  for (char c : bytes) {
    if (!rule(static_cast<unsigned char>(c))) return false;
  }
  return true;
}
static_assert(EveryByte(kTerminators, [](unsigned char b) { return b >= 0x40 && b != '['; }),
              "every terminator is 0x40 or above and not [");
static_assert(EveryByte("\n\f\r\x1b", [](unsigned char b) { return b < 0x20; }), "every control is below 0x20");
static_assert(EveryByte(kTerminators, [](unsigned char b) { return !kIsControl[b]; }), "no terminator is a control");
static_assert(EveryByte("0123456789;", [](unsigned char b) { return !kIsTerminator[b] && !kIsControl[b]; }),
              "digits and ; neither end a sequence nor stop a run");
static_assert(kIsTerminator['C'] && kIsTerminator['m'] && !kIsTerminator['['], "colours and right moves end in m and C");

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

// The one place where the interpreter writes the cursor: the row stays on the
// page and the column at 1 or more.
void PlaceCursor(int64_t column, int64_t row) {
  PageBuffer.Cursor.row = static_cast<uint16_t>(std::clamp<int64_t>(row, 1, PageHeight));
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

// Carries out LF, FF or CR.
void PlayControl(unsigned char control) {
  switch (control) {
    case '\n':  // LF: next row, same column (column 1 with UnixLines)
      NextRow();
      if (UnixLines) PageBuffer.Cursor.column = 1;
      break;
    case '\f':  // FF: a new page; the erase-page flag is left alone
      ClearPage();
      HomeCursor();
      break;
    case '\r':  // CR: column 1, same row
      PageBuffer.Cursor.column = 1;
      break;
  }
}

// --- The fast path: 64 bytes at a time ---
// ANSI art has an escape sequence every dozen bytes or so, most of them
// colours (ESC [ ... m, which change nothing) and right moves (ESC [ n C). A
// loop that tests bytes and branches on what each run or sequence is
// mispredicts on nearly every one, and those mispredictions are most of its
// time. So the fast path classifies a window of 64 bytes at once into bit
// masks (MarkBytes), finds the controls and terminators in them with
// countr_zero, carries out colours and small right moves with the same
// branch-free code, and puts printable runs with copies of a fixed size. What
// the window does not hold whole, and everything rarer (CR, LF, FF, other
// sequences, runs that pass column 80), goes through the page operations as
// on the slow path; the result is the same byte for byte.

constexpr int kWindow = 64;
// A run of at most this many bytes is put by two fixed copies of this size.
constexpr int kFixedCopy = 32;

// The cursor's row while the fast path writes on it. The fast path only moves
// the cursor right, so from the cursor on the row still holds what `before`
// holds, the row as it was when the cursor came onto it or last moved left.
// That lets a put copy a fixed 32 bytes of input and then put 32 bytes of
// `before` back over what it wrote past the run's end.
struct FastRow {
  unsigned char* row;  // the bytes of the cursor's row
  int column;          // the cursor's column; PageBuffer.Cursor.column is
                       // stale while the fast path runs
  unsigned char before[kPageColumns + kFixedCopy];
};

// Takes the cursor and its row from the page, after anything but the fast
// path moved the cursor or changed the page.
void LoadFastRow(FastRow& fast) {
  fast.row = PageRow(PageBuffer.Cursor.row).bytes;
  fast.column = PageBuffer.Cursor.column;
  std::memcpy(fast.before, fast.row, sizeof fast.before);
}

// Gives the page its cursor column back before anything but the fast path
// acts on the page.
void SaveFastColumn(const FastRow& fast) { PageBuffer.Cursor.column = static_cast<uint16_t>(fast.column); }

// Puts `count` printable bytes at the cursor, as PutRun does. A run that
// ends before column 80 lies inside the row (rows are 160 bytes or longer
// while a file plays) and leaves the cursor on it; one of at most 32 bytes,
// the common case in art, is put by two copies of 32 bytes without a branch
// on its length, a longer one (plain text) by one copy of its length. The
// bytes up to 32 past `text + count` must be readable.
void PutText(FastRow& fast, const unsigned char* text, int count) {
  if (fast.column + count <= kPageColumns) {
    unsigned char* at = fast.row + fast.column - 1;
    if (count <= kFixedCopy) {
      std::memcpy(at, text, kFixedCopy);
      std::memcpy(at + count, fast.before + fast.column - 1 + count, kFixedCopy);
    } else {
      std::memcpy(at, text, static_cast<size_t>(count));
    }
    fast.column += count;
    return;
  }
  SaveFastColumn(fast);
  PutRun(text, count);
  LoadFastRow(fast);
}

// Carries out a colour, or a right move with at most two digits from a
// column up to 80, without a branch on which of the two it is: they are most
// of the sequences in ANSI art. `collected` holds the `length` bytes between
// the escape byte and the terminator `final`, and the two bytes after them
// must be readable. Returns false, and changes nothing, for any other
// sequence.
bool ColourOrSmallRight(int& column, unsigned char final, const unsigned char* collected, int length) {
  // The parameters follow the first collected byte, as in CarryOut: none,
  // "t" or "to". Every condition is an integer of 0 or 1 and the move is
  // added masked, so that the compiler keeps this free of branches (written
  // with ?: it branches, and mispredicts on every other sequence).
  int digits = length - 1;
  unsigned tens = collected[1] - '0';
  unsigned ones = collected[2] - '0';
  int none = digits <= 0;
  int one = (digits == 1) & (tens <= 9);
  int two = (digits == 2) & (tens <= 9) & (ones <= 9);
  int count = none + one * static_cast<int>(tens) + two * static_cast<int>(tens * 10 + ones);
  int right = (final == 'C') & (none | one | two) & (column <= kPageColumns);
  // From a column up to 80, CUF's rule in CarryOut comes to this: the move
  // stops at column 80, so a count of 0 and a bare move from column 80 move
  // nothing.
  column += (std::min(column + count, kPageColumns) - column) & -right;
  return (final == 'm') | right;
}

// Plays the events that lie whole in the 64 bytes from `at` (a printable run
// may be cut anywhere) and returns where the first one that does not begins,
// or at + 64. Returns `at` itself when the window begins with a sequence it
// cannot finish. The 32 bytes after the window must be readable.
const unsigned char* PlayWindow(FastRow& fast, const unsigned char* at) {
  ByteMarks marks = MarkBytes(at);
  uint64_t controls = marks.controls;
  int from = 0;  // the first byte not yet played
  for (;;) {
    int stop = std::countr_zero(controls);
    PutText(fast, at + from, stop - from);
    from = stop;
    if (stop == kWindow) break;
    if (at[stop] != 0x1b) {
      from = stop + 1;
      controls &= controls - 1;
      SaveFastColumn(fast);
      PlayControl(at[stop]);
      LoadFastRow(fast);
      continue;
    }
    // The terminator is the first marked byte after the escape byte, unless
    // that is not a terminator or lies beyond the window.
    int final = std::countr_zero(marks.finals & (~uint64_t{1} << stop));
    if ((final == kWindow) | !kIsTerminator[at[final]]) break;
    if (!ColourOrSmallRight(fast.column, at[final], at + stop + 1, final - stop - 1)) {
      SaveFastColumn(fast);
      CarryOut(at[final], Bytes(at + stop + 1, at + final));
      LoadFastRow(fast);
    }
    from = final + 1;
    controls &= ~uint64_t{1} << final;  // controls inside the sequence act not
  }
  SaveFastColumn(fast);
  return at + from;
}

// --- The slow path: one event at a time, anywhere ---

// Plays one event from `at`: the printable run up to the next control, then
// the control, with its whole sequence if it is an escape. A sequence cut by
// `end` is collected into `state`. Returns where the next event begins.
const unsigned char* PlayEvent(PlayState& state, const unsigned char* at, const unsigned char* end) {
  const unsigned char* stop = FindControl(at, end);
  if (stop > at) PutRun(at, stop - at);
  if (stop == end) return end;
  at = stop + 1;
  if (*stop != 0x1b) {
    PlayControl(*stop);
    return at;
  }
  // The first byte ("[" as a rule) is collected whatever it is, so the
  // search for the terminator starts after it unless it is one.
  const unsigned char* final = at < end && !kIsTerminator[*at] ? FindTerminator(at + 1, end) : at;
  if (final == end) {
    state.inSequence = true;
    state.collected.length = 0;
    Join(state.collected, Bytes(at, end));
    return end;
  }
  // Colours are most of the sequences in ANSI art and change nothing.
  if (*final != 'm') CarryOut(*final, Bytes(at, final).substr(0, ShortText::kCapacity));
  return final + 1;
}

// Input blocks are large so that the host is called rarely; the fast path
// may read 32 bytes past a block's end.
constexpr int64_t kBlockSize = 1 << 16;
unsigned char InputBlock[kBlockSize + kFixedCopy];

// Plays one block whose bytes are followed by 32 readable ones. A sequence
// that ends within the block is carried out straight from the block's bytes,
// and only one cut by the block's end is collected into the play state.
void PlayBlock(PlayState& state, const unsigned char* bytes, int64_t count) {
  const unsigned char* at = bytes;
  const unsigned char* end = bytes + count;
  if (state.inSequence) at += ContinueSequence(state, at, count);
  FastRow fast;
  LoadFastRow(fast);
  while (at < end) {
    const unsigned char* next = end - at >= kWindow ? PlayWindow(fast, at) : at;
    if (next == at) {
      next = PlayEvent(state, at, end);
      LoadFastRow(fast);
    }
    at = next;
  }
}

// How far A, B, C and D move: one place without parameters.
int64_t MoveCount(std::string_view p) { return p.empty() ? 1 : ParseCount(p); }

}  // namespace

bool UnixLines = false;

void SetUnixLines(bool on) { UnixLines = on; }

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
    case 'B':  // CUD: cursor down, stopping at the bottom row
      if (int64_t count = MoveCount(p); count > 0) PlaceCursor(column, std::min<int64_t>(row + count, PageHeight));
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

namespace {

void PlayBlockOf(void* state, const unsigned char* bytes, int64_t count) {
  PlayBlock(*static_cast<PlayState*>(state), bytes, count);
}

}  // namespace

void AnsiInterpreter(ByteSource input, int64_t size) {
  ClearPage();
  HomeCursor();
  PlayState state{};
  if (input.readAt != nullptr) {
    PlayFromLastClear(input, size, InputBlock, kBlockSize, {PlayBlockOf, &state});
    return;
  }
  int64_t remaining = size;
  while (remaining > 0) {
    int64_t got = input.read(input.context, InputBlock, std::min(remaining, kBlockSize));
    if (got <= 0) break;  // the file is shorter than its entry said
    PlayBlock(state, InputBlock, got);
    remaining -= got;
  }
}
