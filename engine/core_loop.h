// The window loop of the fast core (fast_core.h), shared by its builds.
//
// Included only by fast_core_portable.cc, fast_core_avx2.cc and
// fast_core_avx512.cc, each compiled for its own instruction set. So that no
// code built for a wider instruction set can end up called on a processor
// without it, everything here has internal linkage, and nothing here or in
// those files uses an inline library function (the linker keeps one copy of
// such a function for the whole program, from whichever file): only
// builtins, intrinsics and calls into the rest of the engine.
//
// A build supplies a Kernel type with a type Packed (a window's printable
// bytes packed together), a constant kDropsDeadEvents (whether it drops the
// events that change nothing, below; then it also supplies Extract and
// Deposit, and Mark fills the marks' setters, saves and movers) and four
// static functions:
//   WindowMarks Mark(const unsigned char* at)       the masks of at[0..63]
//   void Pack(const unsigned char* at, uint64_t keep, Packed& packed)
//       packs the bytes at[i] whose bit i is set in `keep`, in order
//   void Copy(unsigned char* to, const Packed& packed, int from, int count)
//       copies the `count` packed bytes from the `from`th on (from + count
//       at most 64); the 128 bytes from `to` are readable and writable, and
//       nothing but to[0..count) may change
//   void Store(const Packed& packed, unsigned char* out)
//       stores the 64 packed bytes (and what follows them) at out
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/fast_core.h"
#include "engine/interpreter.h"
#include "engine/page.h"

namespace {

// The masks of one window of 64 bytes: bit i stands for the byte at[i].
struct WindowMarks {
  uint64_t escapes;   // ESC
  uint64_t finals;    // the 14 terminators: A B C D F H J K h l m n s u
  uint64_t acting;    // the terminators that act: all but h l m n
  uint64_t controls;  // LF, FF, CR
  // Only from a kernel that drops events which change nothing (below):
  uint64_t setters;   // H, u: set the cursor whatever it was
  uint64_t saves;     // s
  uint64_t movers;    // A B C D F H u and CR: change nothing but the cursor
};

// --- Byte classes ---
// Each byte's class is the AND of an entry for its low nibble and one for
// its high nibble, so that SIMD builds look both up with one shuffle each.
// Class bits:
constexpr unsigned kUpperFinal = 1;   // A B C D F H J K (0x41 to 0x4B)
constexpr unsigned kLowerIgnored = 2;  // h l m n (0x68, 0x6C to 0x6E)
constexpr unsigned kLowerActing = 4;  // s u (0x73, 0x75)
constexpr unsigned kControl = 8;      // LF FF CR (0x0A, 0x0C, 0x0D)
constexpr unsigned kEscape = 16;      // ESC (0x1B)
constexpr unsigned kFinal = kUpperFinal | kLowerIgnored | kLowerActing;
constexpr unsigned kActing = kUpperFinal | kLowerActing;

// By low nibble: the classes a byte with that low nibble can have.
constexpr unsigned char kLowNibbleClasses[16] = {
    0,                                  // 0
    kUpperFinal,                        // 1: A
    kUpperFinal,                        // 2: B
    kUpperFinal | kLowerActing,         // 3: C s
    kUpperFinal,                        // 4: D
    kLowerActing,                       // 5: u
    kUpperFinal,                        // 6: F
    0,                                  // 7
    kUpperFinal | kLowerIgnored,        // 8: H h
    0,                                  // 9
    kUpperFinal | kControl,             // A: J LF
    kUpperFinal | kEscape,              // B: K ESC
    kLowerIgnored | kControl,           // C: l FF
    kLowerIgnored | kControl,           // D: m CR
    kLowerIgnored,                      // E: n
    0,                                  // F
};
// By high nibble: the classes of the bytes in that row of 16.
constexpr unsigned char kHighNibbleClasses[16] = {
    kControl, kEscape, 0, 0, kUpperFinal, 0, kLowerIgnored, kLowerActing, 0, 0, 0, 0, 0, 0, 0, 0,
};

constexpr unsigned ClassOf(unsigned char byte) {
  return kLowNibbleClasses[byte & 15] & kHighNibbleClasses[byte >> 4];
}

// The classes must name exactly the bytes the interpreter acts on.
constexpr bool ClassesMatchTheRules() {
  for (int b = 0; b < 256; b++) {
    bool final = false, ignored = false;
    for (const char* c = kSequenceFinals; *c != 0; c++) final |= b == *c;
    for (const char* c = kIgnoredFinals; *c != 0; c++) ignored |= b == *c;
    bool acting = final && !ignored;
    unsigned byteClass = ClassOf(static_cast<unsigned char>(b));
    if (((byteClass & kActing) != 0) != acting) return false;
    if (((byteClass & kLowerIgnored) != 0) != ignored) return false;
    if (((byteClass & kControl) != 0) != (b == '\n' || b == '\f' || b == '\r')) return false;
    if (((byteClass & kEscape) != 0) != (b == 0x1b)) return false;
  }
  return true;
}
static_assert(ClassesMatchTheRules());

// A second pair of nibble tables, for the kernels that drop events which
// change nothing: which events only move the cursor, and which set it.
constexpr unsigned kUpperSetter = 1;   // H
constexpr unsigned kLowerSetter = 2;   // u (also a mover)
constexpr unsigned kLowerSave = 4;     // s
constexpr unsigned kUpperMover = 8;    // A B C D F H
constexpr unsigned kControlMover = 16;  // CR
constexpr unsigned kSetter = kUpperSetter | kLowerSetter;
constexpr unsigned kMover = kUpperMover | kLowerSetter | kControlMover;

constexpr unsigned char kLowNibbleMoves[16] = {
    0,                             // 0
    kUpperMover,                   // 1: A
    kUpperMover,                   // 2: B
    kUpperMover | kLowerSave,      // 3: C s
    kUpperMover,                   // 4: D
    kLowerSetter,                  // 5: u
    kUpperMover,                   // 6: F
    0,                             // 7
    kUpperSetter | kUpperMover,    // 8: H
    0, 0, 0, 0,                    // 9 to C
    kControlMover,                 // D: CR
    0, 0,                          // E, F
};
constexpr unsigned char kHighNibbleMoves[16] = {
    kControlMover, 0, 0, 0, kUpperSetter | kUpperMover, 0, 0, kLowerSetter | kLowerSave, 0, 0, 0, 0, 0, 0, 0, 0,
};

constexpr unsigned MovesOf(unsigned char byte) {
  return kLowNibbleMoves[byte & 15] & kHighNibbleMoves[byte >> 4];
}

constexpr bool MovesMatchTheRules() {
  for (int b = 0; b < 256; b++) {
    unsigned moves = MovesOf(static_cast<unsigned char>(b));
    bool setter = b == 'H' || b == 'u';
    bool mover = setter || b == 'A' || b == 'B' || b == 'C' || b == 'D' || b == 'F' || b == '\r';
    if (((moves & kSetter) != 0) != setter) return false;
    if (((moves & kMover) != 0) != mover) return false;
    if (((moves & kLowerSave) != 0) != (b == 's')) return false;
  }
  return true;
}
static_assert(MovesMatchTheRules());

// --- Small helpers (no library templates; see the file's header) ---

int Min(int a, int b) { return a < b ? a : b; }
int Max(int a, int b) { return a > b ? a : b; }
int LowestBit(uint64_t mask) { return __builtin_ctzll(mask); }
int HighestBit(uint64_t mask) { return 63 - __builtin_clzll(mask); }
int Ones(uint64_t mask) { return __builtin_popcountll(mask); }
uint64_t Below(int bit) { return (uint64_t{1} << bit) - 1; }

// --- The cursor while the core runs ---
// Kept in locals, and given back to the page (Spill) before anything else
// reads or moves the cursor.
struct Cursor {
  int column;           // 1 or more; above 80 only after H or u
  int row;              // 1 to PageHeight
  unsigned char* line;  // the bytes of row `row`
};

// PageRow(row).bytes, worked out here: LF, H, u and the vertical moves need
// it often.
unsigned char* LineOf(int row) {
  int slot = PageBuffer.top + row - 1;
  return PageBuffer.rows[slot < PageHeight ? slot : slot - PageHeight].bytes;
}

Cursor Reload() {
  return {PageBuffer.Cursor.column, PageBuffer.Cursor.row, LineOf(PageBuffer.Cursor.row)};
}

void Spill(const Cursor& cursor) {
  PageBuffer.Cursor.column = static_cast<uint16_t>(cursor.column);
  PageBuffer.Cursor.row = static_cast<uint16_t>(cursor.row);
}

void MoveTo(Cursor& cursor, int column, int row) {
  cursor.column = column;
  cursor.row = row;
  cursor.line = LineOf(row);
}

// While a file plays every row holds 160 bytes or more (a clear and a scroll
// give 160, a put only lengthens), so columns 1 to 80 always lie inside the
// row, and a copy of up to 64 bytes plus 64 more from a column up to 80 stays
// inside its 255 bytes.
static_assert(kClearRowLength >= kPageColumns);
static_assert(kPageColumns + 64 + 64 <= ShortText::kCapacity);

// The next row for LF and for a put that wraps: one row down, the page
// scrolling on the bottom row; the column stays.
[[gnu::always_inline]] inline void NextLine(Cursor& cursor) {
  if (cursor.row < PageHeight) {
    MoveTo(cursor, cursor.column, cursor.row + 1);
  } else {
    ScrollUp();
    cursor.line = LineOf(cursor.row);
  }
}

// Put's rarer case, kept out of line: the run reaches column 80 (it wraps,
// once or more), or starts beyond it (PutRun appends or drops each byte). It
// takes and returns the cursor by value, so that the cursor stays in
// registers in the loop.
template <typename Kernel>
[[gnu::noinline]] Cursor PutWrapping(Cursor cursor, const typename Kernel::Packed& packed, int from, int count) {
  while (count > 0 && cursor.column <= kPageColumns) {
    int fit = Min(count, kPageColumns + 1 - cursor.column);
    Kernel::Copy(cursor.line + cursor.column - 1, packed, from, fit);
    from += fit;
    count -= fit;
    cursor.column += fit;
    if (cursor.column > kPageColumns) {
      cursor.column = 1;
      NextLine(cursor);
    }
  }
  if (count > 0) {
    alignas(64) unsigned char bytes[128];
    Kernel::Store(packed, bytes);
    Spill(cursor);
    PutRun(bytes + from, count);
    cursor = Reload();
  }
  return cursor;
}

// Puts `count` packed bytes from the `from`th on at the cursor, as PutRun
// does. A run that ends before column 80 leaves the cursor on the row; the
// byte put in column 80 sends it to the next row at once.
template <typename Kernel>
[[gnu::always_inline]] inline void Put(Cursor& cursor, const typename Kernel::Packed& packed, int from, int count) {
  if (cursor.column + count <= kPageColumns) {
    Kernel::Copy(cursor.line + cursor.column - 1, packed, from, count);
    cursor.column += count;
  } else if (count > 0) {
    cursor = PutWrapping<Kernel>(cursor, packed, from, count);
  }
}

// ParseCount of a text: its leading digits here when it starts with no blank
// or sign, else through ParseCount.
[[gnu::always_inline]] inline int LeadingNumber(const unsigned char* text, int length) {
  if (length > 0 && (text[0] == ' ' || text[0] == '-' || text[0] == '+')) return CountOf(text, length);
  unsigned value = 0;
  for (int i = 0; i < length && static_cast<unsigned>(text[i] - '0') <= 9; i++) {
    value = (value * 10 + (text[i] - '0')) & 0xFFFF;
  }
  return static_cast<int>(value);
}

// The parameters of a sequence that the core carries out itself: the bytes
// after the first collected one ("[" as a rule) up to the terminator. The six
// bytes from `text` on are readable, whatever the length (the input block is
// followed by 64 readable bytes).
struct Parameters {
  const unsigned char* text;
  int length;
};

// The sequence ending in at[stop]: its escape byte is the last one that
// opened a sequence before it in the window, or `opener` before the window.
struct SequenceAt {
  const unsigned char* escape;
  const unsigned char* final;
};

SequenceAt FindSequence(const unsigned char* at, int stop, uint64_t opens, const unsigned char* opener) {
  uint64_t earlier = opens & Below(stop);
  return {earlier != 0 ? at + HighestBit(earlier) : opener, at + stop};
}

// Whether the sequence is longer than the 255 collected bytes that count;
// then the interpreter's CarryOut takes it.
bool TooLong(Cursor& cursor, SequenceAt sequence) {
  int64_t length = sequence.final - sequence.escape - 1;
  if (length <= ShortText::kCapacity) return false;
  Spill(cursor);
  CarryOutSequence(*sequence.final, sequence.escape + 1, ShortText::kCapacity);
  cursor = Reload();
  return true;
}

Parameters ParametersOf(SequenceAt sequence) {
  int length = static_cast<int>(sequence.final - sequence.escape - 1);
  return {sequence.escape + 2, length > 1 ? length - 1 : 0};
}

// How far A, B, C and D move, as ParseCount counts: one place without
// parameters. The common forms (none, one or two digits) come in no order a
// branch predictor could learn, so they are told apart by arithmetic; any
// other goes through ParseCount.
int MoveCount(Parameters p) {
  unsigned tens = p.text[0] - '0';
  unsigned ones = p.text[1] - '0';
  int none = p.length == 0;
  int one = (p.length == 1) & (tens <= 9);
  int two = (p.length == 2) & (tens <= 9) & (ones <= 9);
  if ((none | one | two) == 0) return CountOf(p.text, p.length);
  return none + one * static_cast<int>(tens) + two * static_cast<int>(tens * 10 + ones);
}

// H's row and column, as CarryOut reads them (ParseCount of the parameters,
// and of what follows their first ";", 1 when there is none), for the common
// forms: a row of at most two digits, then nothing, or ";" and a column of at
// most two digits (or none) and anything after it. Told apart by arithmetic,
// as in MoveCount; returns false for every other form.
bool CommonPosition(Parameters p, int& column, int& row) {
  // The byte after the parameters is the terminator, never a digit or ";",
  // so a digit or ";" found at a place is one of the parameters.
  const unsigned char* t = p.text;
  unsigned r0 = t[0] - '0', r1 = t[1] - '0';
  int oneDigit = r0 <= 9;
  int twoDigits = oneDigit & (r1 <= 9);
  int digits = oneDigit + twoDigits;
  row = oneDigit * static_cast<int>(r0) + twoDigits * static_cast<int>(r0 * 9 + r1);
  int rest = p.length - digits;  // the bytes after the row's digits
  int separated = t[digits] == ';';
  // Without ";" the column is 1: c then lies past the terminator, so the
  // value is kept at 0, which counts as column 1.
  const unsigned char* c = t + digits + 1;
  unsigned c0 = c[0] - '0', c1 = c[1] - '0', c2 = c[2] - '0';
  int columnOne = separated & (c0 <= 9);
  int columnTwo = columnOne & (c1 <= 9);
  int columnThree = columnTwo & (c2 <= 9);
  column = columnOne * static_cast<int>(c0) + columnTwo * static_cast<int>(c0 * 9 + c1);
  // Any other byte after ";" (a blank, a sign) needs ParseCount's rules.
  return (rest == 0) | (separated & (columnOne | (rest == 1)) & !columnThree);
}

// Carries out the event at at[stop]: LF, FF or CR outside a sequence, or the
// terminator of a sequence that acts, rule for rule as PlayControl and
// CarryOut in interpreter.cc do. `opens` marks the escape bytes that open a
// sequence in the window, `opener` the last one before it.
[[gnu::always_inline]] inline void ActOn(Cursor& cursor, const unsigned char* at, int stop, uint64_t opens,
                                         const unsigned char* opener) {
  SequenceAt sequence = FindSequence(at, stop, opens, opener);
  switch (at[stop]) {
    case '\n':  // LF: next row; column 1 too with UnixLines
      NextLine(cursor);
      if (UnixLines) cursor.column = 1;
      break;
    case '\f':  // FF: a new page; the erase-page flag is left alone
      ClearPage();
      MoveTo(cursor, 1, 1);
      break;
    case '\r':  // CR: column 1, same row
      cursor.column = 1;
      break;
    case 'A': {  // CUU: cursor up, stopping at row 1
      if (TooLong(cursor, sequence)) break;
      int count = MoveCount(ParametersOf(sequence));
      if (count > 0) MoveTo(cursor, cursor.column, Max(cursor.row - count, 1));
      break;
    }
    case 'B': {  // CUD: cursor down, stopping at the bottom row
      if (TooLong(cursor, sequence)) break;
      int count = MoveCount(ParametersOf(sequence));
      if (count > 0) MoveTo(cursor, cursor.column, Min(cursor.row + count, PageHeight));
      break;
    }
    case 'C': {  // CUF: cursor right, stopping at column 80
      if (TooLong(cursor, sequence)) break;
      Parameters p = ParametersOf(sequence);
      int count = MoveCount(p);
      if (count > 0 && (p.length > 0 || cursor.column < kPageColumns)) {
        cursor.column = Min(cursor.column + count, kPageColumns);
      }
      break;
    }
    case 'D': {  // CUB: cursor left, stopping at column 1
      if (TooLong(cursor, sequence)) break;
      int count = MoveCount(ParametersOf(sequence));
      if (count > 0) cursor.column = Max(cursor.column - count, 1);
      break;
    }
    case 'F':  // cursor home; with parameters nothing
      if (ParametersOf(sequence).length == 0) MoveTo(cursor, 1, 1);
      break;
    case 'H': {  // CUP: row;column, the row clamped onto the page, column 0 as 1
      if (TooLong(cursor, sequence)) break;
      Parameters p = ParametersOf(sequence);
      if (p.length == 0) {
        MoveTo(cursor, 1, 1);
        break;
      }
      int column, row;
      if (!CommonPosition(p, column, row)) {
        int separator = 0;
        while (separator < p.length && p.text[separator] != ';') separator++;
        column = separator == p.length ? 1 : LeadingNumber(p.text + separator + 1, p.length - separator - 1);
        row = LeadingNumber(p.text, p.length);
      }
      MoveTo(cursor, Max(column, 1), Min(Max(row, 1), PageHeight));
      break;
    }
    case 'J':  // ED: every form clears the whole page and sets the flag
      ClearPage();
      PageBuffer.ClearSeen = true;
      MoveTo(cursor, 1, 1);
      break;
    case 'K':  // EL: blank from the cursor to column 80; the cursor stays
      if (cursor.column <= kPageColumns) {
        std::memset(cursor.line + cursor.column - 1, ' ', static_cast<size_t>(kPageColumns + 1 - cursor.column));
      }
      break;
    case 's':  // SCP: save the position for this and later files
      PageBuffer.SavedCursor = {static_cast<uint16_t>(cursor.column), static_cast<uint16_t>(cursor.row)};
      break;
    case 'u':  // RCP: restore it
      MoveTo(cursor, PageBuffer.SavedCursor.column, PageBuffer.SavedCursor.row);
      break;
  }
}

// --- Events that change nothing ---
// Of two acting events with no printed byte between them, the first changes
// nothing when it only moves the cursor (A B C D F H u, CR) and the second
// sets the cursor whatever it was (H, u), or when both save the position
// (s). Art is full of such pairs (runs of ESC[s, H after H). A kernel whose
// processor extracts and deposits bits fast (BMI2 on the processors that
// have AVX-512) drops them at mask level, so that they are not visited:
// Extract(mask, of) packs the bits of `mask` at the places of the bits of
// `of` (PEXT), Deposit(bits, of) spreads them back (PDEP). In "event order",
// bit i stands for the window's i-th event.
template <typename Kernel>
uint64_t DeadEvents(uint64_t events, uint64_t text, const WindowMarks& marks) {
  // An event has printed bytes right before it when, of the window's events
  // and printed bytes in order, the one before it is a printed byte.
  uint64_t both = events | text;
  uint64_t afterText = Kernel::Deposit((Kernel::Extract(text, both) << 1) & Kernel::Extract(events, both), both);
  uint64_t bare = events & ~afterText;  // right after the event before it
  // Event i dies when event i + 1 is bare and overrides it; the window's last
  // event is never dropped (what follows it is not known here).
  uint64_t nextSets = Kernel::Extract(bare & marks.setters, events) >> 1;
  uint64_t nextSaves = Kernel::Extract(bare & marks.saves, events) >> 1;
  uint64_t dead =
      (nextSets & Kernel::Extract(marks.movers, events)) | (nextSaves & Kernel::Extract(marks.saves, events));
  return Kernel::Deposit(dead, events);
}

// PlayCore (fast_core.h) with one build's kernel.
//
// Inside a sequence or not: an escape byte always leaves the interpreter
// inside a sequence (it opens one, or is collected into the one open), and a
// terminator always leaves it outside (it ends the one open, or is printed).
// So a byte is read inside a sequence exactly when, of the escape bytes and
// terminators before it, the last is an escape byte. In the sum
// ~finals + escapes a carry starts at every escape byte, runs on through the
// bytes that are neither and stops at a terminator: the carry into bit i is
// that state for byte i, and the carry out of the window is the state at its
// end.
template <typename Kernel>
int64_t PlayWindows(const unsigned char* bytes, int64_t count) {
  Cursor cursor = Reload();
  bool open = false;                  // a sequence is open after the last byte
  const unsigned char* opener = bytes;  // the escape byte that opened it
  typename Kernel::Packed packed;
  for (int64_t base = 0; base < count; base += 64) {
    const unsigned char* at = bytes + base;
    int64_t left = count - base;
    uint64_t valid = left >= 64 ? ~uint64_t{0} : Below(static_cast<int>(left));
    WindowMarks marks = Kernel::Mark(at);
    uint64_t sum = 0;
    bool carry = __builtin_add_overflow(~marks.finals, marks.escapes, &sum);
    carry |= __builtin_add_overflow(sum, uint64_t{open}, &sum);
    uint64_t inside = sum ^ ~marks.finals ^ marks.escapes;  // the carry into each bit
    uint64_t opens = marks.escapes & ~inside & valid;
    uint64_t text = ~(inside | marks.escapes | marks.controls) & valid;
    uint64_t events = ((marks.acting & inside) | (marks.controls & ~inside)) & valid;
    if constexpr (Kernel::kDropsDeadEvents) {
      marks.setters &= events;
      marks.saves &= events;
      marks.movers &= events;
      events &= ~DeadEvents<Kernel>(events, text, marks);
    }
    Kernel::Pack(at, text, packed);
    int total = Ones(text);
    int from = 0;  // packed bytes put so far
    for (; events != 0; events &= events - 1) {
      int stop = LowestBit(events);
      int upTo = Ones(text & Below(stop));
      Put<Kernel>(cursor, packed, from, upTo - from);
      from = upTo;
      // CR LF, the most common pair of events, in one step.
      if (at[stop] == '\r' && at[stop + 1] == '\n' && ((events >> 1 >> stop) & 1) != 0) {
        cursor.column = 1;
        NextLine(cursor);
        events &= events - 1;
        continue;
      }
      ActOn(cursor, at, stop, opens, opener);
    }
    Put<Kernel>(cursor, packed, from, total - from);
    if (opens != 0) opener = at + HighestBit(opens);
    open = left >= 64 ? carry : ((inside >> left) & 1) != 0;
  }
  Spill(cursor);
  return open ? opener - bytes : count;
}

}  // namespace
