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
// Deposit, and Mark fills the marks' setters, saves and movers), a constant
// kDropsDeadSaves (whether it drops the saves that a later save overrides,
// below; then Mark fills the marks' saves and restores) and four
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
#include "engine/reading.h"
#include "engine/page.h"
#include "engine/rules.h"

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
  // Only from a kernel that drops the saves a later save overrides, which
  // fills the saves too:
  uint64_t restores;  // u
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
    for (const char* c = kConsoleFinals; *c != 0; c++) final |= b == *c;
    for (const char* c = kConsoleInertFinals; *c != 0; c++) ignored |= b == *c;
    bool acting = final && !ignored;
    unsigned byteClass = ClassOf(static_cast<unsigned char>(b));
    if (((byteClass & kActing) != 0) != acting) return false;
    if (((byteClass & kLowerIgnored) != 0) != ignored) return false;
    bool control = IsControlByte(static_cast<unsigned char>(b)) &&
                   ControlEffectOf(static_cast<unsigned char>(b), Reading::kConsole) == ControlEffect::kActed;
    if (((byteClass & kControl) != 0) != control) return false;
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

// --- Byte classes of the modern reading ---
// The modern reading's windows take a third pair of nibble tables, and
// compare for SUB and DEL, which break a window (see PlayModernWindows).
constexpr unsigned kModernEscape = 1;       // ESC (0x1B)
constexpr unsigned kModernBracket = 2;      // [ (0x5B)
constexpr unsigned kModernParameter = 4;    // 0x30 to 0x3F
constexpr unsigned kModernFinal = 8;        // 0x40 to 0x7F (DEL breaks the window)
constexpr unsigned kModernActingUpper = 16;  // A to H, J, K (0x41 to 0x48, 0x4A, 0x4B)
constexpr unsigned kModernActingLower = 32;  // d f (0x64, 0x66)
constexpr unsigned kModernActingHigh = 64;  // s u (0x73, 0x75)
constexpr unsigned kModernControl = 128;    // BS TAB LF CR (0x08 to 0x0A, 0x0D)
constexpr unsigned kModernActing = kModernActingUpper | kModernActingLower | kModernActingHigh;

constexpr unsigned char kLowNibbleModern[16] = {
    kModernParameter | kModernFinal,                                           // 0
    kModernParameter | kModernFinal | kModernActingUpper,                      // 1: A
    kModernParameter | kModernFinal | kModernActingUpper,                      // 2: B
    kModernParameter | kModernFinal | kModernActingUpper | kModernActingHigh,  // 3: C s
    kModernParameter | kModernFinal | kModernActingUpper | kModernActingLower,  // 4: D d
    kModernParameter | kModernFinal | kModernActingUpper | kModernActingHigh,  // 5: E u
    kModernParameter | kModernFinal | kModernActingUpper | kModernActingLower,  // 6: F f
    kModernParameter | kModernFinal | kModernActingUpper,                      // 7: G
    kModernParameter | kModernFinal | kModernActingUpper | kModernControl,     // 8: H BS
    kModernParameter | kModernFinal | kModernControl,                          // 9: TAB
    kModernParameter | kModernFinal | kModernActingUpper | kModernControl,     // A: J LF
    kModernParameter | kModernFinal | kModernActingUpper | kModernEscape | kModernBracket,  // B: K ESC [
    kModernParameter | kModernFinal,                                           // C
    kModernParameter | kModernFinal | kModernControl,                          // D: CR
    kModernParameter | kModernFinal,                                           // E
    kModernParameter | kModernFinal,                                           // F
};
constexpr unsigned char kHighNibbleModern[16] = {
    kModernControl, kModernEscape, 0, kModernParameter, kModernFinal | kModernActingUpper,
    kModernFinal | kModernBracket, kModernFinal | kModernActingLower, kModernFinal | kModernActingHigh,
    0, 0, 0, 0, 0, 0, 0, 0,
};

constexpr unsigned ModernClassOf(unsigned char byte) {
  return kLowNibbleModern[byte & 15] & kHighNibbleModern[byte >> 4];
}

// The modern classes must name exactly the bytes they stand for; the acting
// finals and controls are those the rules act on (rules.h).
constexpr bool ModernClassesMatchTheRules() {
  for (int b = 0; b < 256; b++) {
    unsigned c = ModernClassOf(static_cast<unsigned char>(b));
    bool acting = false;
    for (const char* f = kModernActingFinals; *f != 0; f++) acting |= b == *f;
    unsigned char byte = static_cast<unsigned char>(b);
    if (((c & kModernEscape) != 0) != (byte == kEscapeByte)) return false;
    if (((c & kModernBracket) != 0) != (b == '[')) return false;
    if (((c & kModernParameter) != 0) != IsParameterByte(byte)) return false;
    // The finals, and DEL, which breaks the window (an escape it abandons).
    if (((c & kModernFinal) != 0) != (IsFinalByte(byte) || (AbandonsEscape(byte) && byte < 0x80))) return false;
    if (((c & kModernActing) != 0) != acting) return false;
    bool control = IsControlByte(byte) && ControlEffectOf(byte, Reading::kModern) == ControlEffect::kActed;
    if (((c & kModernControl) != 0) != control) return false;
  }
  return true;
}
static_assert(ModernClassesMatchTheRules());

// The kernels break a window at 0x1A, the one control that ends a file under
// the modern reading, and at 0x7F.
constexpr bool BreaksMatchTheRules() {
  for (int b = 0; b < 0x20; b++) {
    bool ends = ControlEffectOf(static_cast<unsigned char>(b), Reading::kModern) == ControlEffect::kEndOfFile;
    if (ends != (b == 0x1a)) return false;
  }
  return kSubByte == 0x1a && AbandonsEscape(0x7f) && !AbandonsEscape(0x7e);
}
static_assert(BreaksMatchTheRules());

// The masks of one window of the modern reading: bit i stands for at[i].
struct ModernMarks {
  uint64_t escapes;     // ESC
  uint64_t brackets;    // [
  uint64_t parameters;  // 0x30 to 0x3F
  uint64_t finals;      // 0x40 to 0x7F
  uint64_t acting;      // the finals the rules act on
  uint64_t controls;    // BS TAB LF CR
  uint64_t breaks;      // SUB, DEL
};

// --- Small helpers (no library templates; see the file's header) ---

int LowestBit(uint64_t mask) { return __builtin_ctzll(mask); }
int HighestBit(uint64_t mask) { return 63 - __builtin_clzll(mask); }
int Ones(uint64_t mask) { return __builtin_popcountll(mask); }
uint64_t Below(int bit) { return (uint64_t{1} << bit) - 1; }

// A copy of up to 64 bytes from a column up to the last reads and puts back
// 64 bytes after them (Kernel::Copy): at most 127 bytes past the row's 255,
// which lie in the next row's slot or the page's slack.
static_assert(sizeof(ShortText) == 1 + ShortText::kCapacity);
static_assert(kMaxPageColumns - 1 + 64 + 64 <= ShortText::kCapacity + sizeof(Page::slack));

// Sets the `count` bytes at `to` (1 to 64) to `value` in overlapping word
// stores, writing nothing else: the cells of a run of text, whose lengths
// come in no order a branch predictor could learn.
[[gnu::always_inline]] inline void FillShort(unsigned char* to, unsigned char value, int count) {
  uint64_t word = 0x0101010101010101u * value;
  if (count >= 8) {
    for (int at = 0; at < count - 8; at += 8) __builtin_memcpy(to + at, &word, 8);
    __builtin_memcpy(to + count - 8, &word, 8);
  } else if (count >= 4) {
    __builtin_memcpy(to, &word, 4);
    __builtin_memcpy(to + count - 4, &word, 4);
  } else {
    to[0] = value;
    to[count / 2] = value;
    to[count - 1] = value;
  }
}

// Where the bytes after a put's last one lie, for the look at what follows
// a character written into the last column (LineEndWatch): `text` holds the
// window's printed bytes up to the put's last, and the block ends at `end`.
struct PutPlace {
  const unsigned char* at;  // the window
  uint64_t text;            // printed bytes of the window up to the put's last (one at least)
  const unsigned char* end;
};

// Put's rarer case, kept out of line: the run reaches the last column (it
// wraps, once or more, as WrapAfterLastColumn says), a wrap is pending
// (modern reading, a terminal's wrap), or the run starts beyond the last
// column (console reading: PutRun appends or drops each byte). It takes and
// returns the cursor by value, so that the cursor stays in registers in the
// loop.
template <typename Kernel, Reading kReading, bool kColours = false>
[[gnu::noinline]] Cursor PutWrapping(Cursor cursor, const typename Kernel::Packed& packed, int from, int count,
                                     PutPlace place) {
  const int lastColumn = PageColumns;
  while (count > 0 && cursor.column <= lastColumn) {
    if (kReading == Reading::kModern) {
      PageBuffer.lineEndWatch = LineEndWatchState::kIdle;  // a printed byte ends no line
      CarryOutPendingWrap(cursor);
    }
    int fit = Min(count, lastColumn + 1 - cursor.column);
    Kernel::Copy(cursor.line + cursor.column - 1, packed, from, fit);
    if (kColours) PaintCells(cursor.row, cursor.column, cursor.column + fit - 1);
    from += fit;
    count -= fit;
    cursor.column += fit;
    if (cursor.column > lastColumn) WrapAfterLastColumn(cursor, kReading);
  }
  if (count > 0) {  // console reading only: the modern reading keeps the cursor within the columns
    alignas(64) unsigned char bytes[128];
    Kernel::Store(packed, bytes);
    Spill(cursor);
    PutRun(bytes + from, count);
    cursor = Reload();
  }
  if (kReading == Reading::kModern && PageBuffer.lineEndWatch != LineEndWatchState::kIdle) {
    LineEndWatch(place.at + HighestBit(place.text) + 1, place.end);
  }
  return cursor;
}

// Puts `count` packed bytes from the `from`th on at the cursor, as PutRun
// does; `lastColumn` is PageColumns, kept in a register by the loop. A run
// that ends before the last column leaves the cursor on the row; one that
// reaches it wraps (PutWrapping).
//
// With `kColours` (the console reading of a page that keeps its colours)
// the cells of the bytes put take the current attribute, as PutRun gives it.
// `rowCells` is then the attribute cells of the cursor's row
// (ConsoleAttributeCells), or null where they are to be looked up: the
// caller makes it null after anything that may move the cursor to another
// row or erase or scroll the page, and a wrapping put makes it null.
template <typename Kernel, Reading kReading, bool kColours = false>
[[gnu::always_inline]] inline void Put(Cursor& cursor, const typename Kernel::Packed& packed, int from, int count,
                                       int lastColumn, PutPlace place, uint8_t** rowCells = nullptr) {
  // A colour page's events come one right after another more often (an m
  // and the move after it): there an empty run puts nothing.
  if (kColours && count == 0) return;
  if ((kReading == Reading::kConsole || !cursor.wrapPending) && cursor.column + count <= lastColumn) {
    Kernel::Copy(cursor.line + cursor.column - 1, packed, from, count);
    if (kColours && count > 0) {
      if (*rowCells == nullptr) *rowCells = ConsoleAttributeCells(cursor.row);
      FillShort(*rowCells + cursor.column - 1, AttributeBuffer.current.attribute, count);
    }
    cursor.column += count;
  } else if (count > 0) {
    cursor = PutWrapping<Kernel, kReading, kColours>(cursor, packed, from, count, place);
    if (kColours) *rowCells = nullptr;
  }
}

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

// The parameters of a sequence found in the input: of the bytes between
// its escape byte and its final, the first 255 are collected, and the
// parameters are those after the first (Length).
Parameters ParametersOf(SequenceAt sequence) { return {sequence.escape + 2, sequence.final, false}; }

// Carries out the event at at[stop] through the rules: a control that acts
// outside a sequence, or the final of a sequence that acts. `opens` marks the escape
// bytes that open a sequence in the window, `opener` the last one before it.
template <Reading kReading>
[[gnu::always_inline]] inline void ActOn(Cursor& cursor, const unsigned char* at, int stop, uint64_t opens,
                                         const unsigned char* opener) {
  unsigned char byte = at[stop];
  if (byte < 0x20) {
    ApplyControl(cursor, byte, kReading);
    return;
  }
  // Under the modern reading the fast core passes over colours: a page that
  // keeps them is played by the interpreter's own loop instead.
  ApplyEscape(cursor, byte, ParametersOf(FindSequence(at, stop, opens, opener)), kReading, false);
}

// ActOn under the console reading, in one jump: the events are LF, FF, CR
// and the finals that act, and each case hands the rules its byte as a
// constant, so that their own switches (on the control, on the final) fold
// away. Two jumps an event, one of them on a test whether the byte is a
// control, were what the processor mispredicted most in real art.
inline constexpr char kConsoleEvents[] = "\n\f\rABCDFHJKsu";

constexpr bool ConsoleEventsMatchTheRules() {
  for (int b = 0; b < 256; b++) {
    bool listed = false;
    for (const char* e = kConsoleEvents; *e != 0; e++) listed |= b == static_cast<unsigned char>(*e);
    unsigned byteClass = ClassOf(static_cast<unsigned char>(b));
    if (listed != ((byteClass & (kActing | kControl)) != 0)) return false;
  }
  return true;
}
static_assert(ConsoleEventsMatchTheRules(), "the cases below are the console reading's events");

//
// With `kColours` the inert finals h l m n are events too, for the colours
// and the iCE switch they take (the rules' TakeColours); the finals that act
// take none.
template <bool kColours>
[[gnu::always_inline]] inline void ActOnConsole(Cursor& cursor, const unsigned char* at, int stop, uint64_t opens,
                                                const unsigned char* opener) {
  constexpr Reading kConsole = Reading::kConsole;
  auto p = [&] { return ParametersOf(FindSequence(at, stop, opens, opener)); };
  switch (at[stop]) {
    case 'h':
    case 'l':
    case 'm':
    case 'n':
      // TakeColours, its parameters in the block, 64 readable bytes after it.
      if (kColours) TakeColourSequenceInBlock(at[stop], p().text, Length(p()));
      break;
    case '\n': ApplyControl(cursor, '\n', kConsole); break;
    case '\f': ApplyControl(cursor, '\f', kConsole); break;
    case '\r': ApplyControl(cursor, '\r', kConsole); break;
    case 'A': ApplyEscape(cursor, 'A', p(), kConsole, false); break;
    case 'B': ApplyEscape(cursor, 'B', p(), kConsole, false); break;
    case 'C': ApplyEscape(cursor, 'C', p(), kConsole, false); break;
    case 'D': ApplyEscape(cursor, 'D', p(), kConsole, false); break;
    case 'F': ApplyEscape(cursor, 'F', p(), kConsole, false); break;
    case 'H': ApplyEscape(cursor, 'H', p(), kConsole, false); break;
    case 'J': ApplyEscape(cursor, 'J', p(), kConsole, false); break;
    case 'K': ApplyEscape(cursor, 'K', p(), kConsole, false); break;
    case 's': ApplyEscape(cursor, 's', p(), kConsole, false); break;
    case 'u': ApplyEscape(cursor, 'u', p(), kConsole, false); break;
    default: break;  // no other byte is a console event (kConsoleEvents, kConsoleInertFinals)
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
// bit i stands for the window's i-th event. ExtractBits and DepositBits are
// the same operations a bit at a time, so that a portable build runs this
// logic on every processor (CoreKind::kPortableDropping, for the tests).

// PEXT: the bits of `mask` at the places of the bits of `of`, packed.
[[maybe_unused]] uint64_t ExtractBits(uint64_t mask, uint64_t of) {
  uint64_t packed = 0;
  for (int place = 0; of != 0; of &= of - 1, place++) packed |= ((mask >> LowestBit(of)) & 1) << place;
  return packed;
}

// PDEP: the low bits of `bits`, spread onto the places of the bits of `of`.
[[maybe_unused]] uint64_t DepositBits(uint64_t bits, uint64_t of) {
  uint64_t spread = 0;
  for (; of != 0; of &= of - 1, bits >>= 1) spread |= (bits & 1) * (of & (~of + 1));
  return spread;
}

// A save also changes nothing when the next save or restore in the window
// is a save, whatever lies between them: only a restore reads the saved
// position. Art saves far more often than it restores, so a kernel without
// fast PEXT and PDEP drops these (kDropsDeadSaves), a restore at a time. Of
// the events `saves` and `restores`, the saves that die; the window's last
// save or restore never dies.
[[maybe_unused]] uint64_t DeadSaves(uint64_t saves, uint64_t restores) {
  uint64_t both = saves | restores;
  uint64_t alive = uint64_t{1} << HighestBit(both);
  for (; restores != 0; restores &= restores - 1) {
    uint64_t before = both & Below(LowestBit(restores));
    if (before != 0) alive |= uint64_t{1} << HighestBit(before);
  }
  return saves & ~alive;
}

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

// PlayCore (fast_core.h) under the console reading, with one build's kernel.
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
//
// With `kColours` (a page that keeps its colours) the events are every
// final inside a sequence, the inert ones for their colours, and no event
// is dropped.
template <typename Kernel, bool kColours = false>
[[gnu::noinline]] int64_t PlayWindows(const unsigned char* bytes, int64_t count) {
  Cursor cursor = Reload();
  const int lastColumn = PageColumns;
  bool open = false;                  // a sequence is open after the last byte
  const unsigned char* opener = bytes;  // the escape byte that opened it
  typename Kernel::Packed packed;
  uint8_t* rowCells = nullptr;  // with kColours: the cursor row's attribute cells, once looked up (Put)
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
    uint64_t events = (((kColours ? marks.finals : marks.acting) & inside) | (marks.controls & ~inside)) & valid;
    if constexpr (Kernel::kDropsDeadEvents && !kColours) {
      marks.setters &= events;
      marks.saves &= events;
      marks.movers &= events;
      events &= ~DeadEvents<Kernel>(events, text, marks);
    }
    if constexpr (Kernel::kDropsDeadSaves && !kColours) {
      uint64_t saves = marks.saves & events;
      if ((saves & (saves - 1)) != 0) events &= ~DeadSaves(saves, marks.restores & events);
    }
    Kernel::Pack(at, text, packed);
    int total = Ones(text);
    int from = 0;  // packed bytes put so far
    for (; events != 0; events &= events - 1) {
      int stop = LowestBit(events);
      uint64_t textBefore = text & Below(stop);
      int upTo = Ones(textBefore);
      Put<Kernel, Reading::kConsole, kColours>(cursor, packed, from, upTo - from, lastColumn,
                                               {at, textBefore, bytes + count}, &rowCells);
      from = upTo;
      // Only an m keeps the row's cells: every other event may move or erase.
      if (kColours) rowCells = at[stop] == 'm' ? rowCells : nullptr;
      // CR LF, the most common pair of events, in one step.
      if (at[stop] == '\r' && at[stop + 1] == '\n' && ((events >> 1 >> stop) & 1) != 0) {
        ApplyControl(cursor, '\r', Reading::kConsole);
        ApplyControl(cursor, '\n', Reading::kConsole);
        events &= events - 1;
        continue;
      }
      ActOnConsole<kColours>(cursor, at, stop, opens, opener);
    }
    Put<Kernel, Reading::kConsole, kColours>(cursor, packed, from, total - from, lastColumn, {at, text, bytes + count},
                                             &rowCells);
    if (opens != 0) opener = at + HighestBit(opens);
    open = left >= 64 ? carry : ((inside >> left) & 1) != 0;
  }
  Spill(cursor);
  return open ? opener - bytes : count;
}

// PlayCore under the modern reading, with one build's kernel: the same
// window loop for the windows that hold only what it can play, text and
// control sequences ESC [ of parameter bytes (0x30 to 0x3F) and a final.
// Then the final is the first byte 0x40 to 0x7E after the "[", so the carry
// of PlayWindows finds the bytes inside the sequences once the "[" after
// each escape byte is not counted as a final. A window that holds anything
// else (another escape, a string, an intermediate byte, a control, DEL or a
// high byte inside a sequence, SUB or DEL anywhere) stops the core, and the
// interpreter's own loop plays on from the window's start, or from the
// escape byte of the sequence open there.
template <typename Kernel>
[[gnu::noinline]] int64_t PlayModernWindows(const unsigned char* bytes, int64_t count) {
  Cursor cursor = Reload();
  const int lastColumn = PageColumns;
  bool open = false;                    // a sequence is open after the last byte
  const unsigned char* opener = bytes;  // the escape byte that opened it
  uint64_t escapeBefore = 0;            // the window before ended in an escape byte
  typename Kernel::Packed packed;
  for (int64_t base = 0; base < count; base += 64) {
    const unsigned char* at = bytes + base;
    int64_t left = count - base;
    uint64_t valid = left >= 64 ? ~uint64_t{0} : Below(static_cast<int>(left));
    ModernMarks marks = Kernel::MarkModern(at);
    uint64_t afterEscape = marks.escapes << 1 | escapeBefore;
    uint64_t finals = marks.finals & ~afterEscape;
    uint64_t sum = 0;
    bool carry = __builtin_add_overflow(~finals, marks.escapes, &sum);
    carry |= __builtin_add_overflow(sum, uint64_t{open}, &sum);
    uint64_t inside = sum ^ ~finals ^ marks.escapes;  // the carry into each bit
    uint64_t strange = marks.breaks | (afterEscape & ~marks.brackets) | (inside & marks.escapes) |
                       (inside & ~finals & ~afterEscape & ~marks.parameters);
    if ((strange & valid) != 0) {
      Spill(cursor);
      return open ? opener - bytes : base;
    }
    uint64_t opens = marks.escapes & ~inside & valid;
    uint64_t text = ~(inside | marks.escapes | marks.controls) & valid;
    uint64_t events = ((marks.acting & finals & inside) | (marks.controls & ~inside)) & valid;
    Kernel::Pack(at, text, packed);
    int total = Ones(text);
    int from = 0;  // packed bytes put so far
    for (; events != 0; events &= events - 1) {
      int stop = LowestBit(events);
      uint64_t textBefore = text & Below(stop);
      int upTo = Ones(textBefore);
      Put<Kernel, Reading::kModern>(cursor, packed, from, upTo - from, lastColumn, {at, textBefore, bytes + count});
      from = upTo;
      ActOn<Reading::kModern>(cursor, at, stop, opens, opener);
    }
    Put<Kernel, Reading::kModern>(cursor, packed, from, total - from, lastColumn, {at, text, bytes + count});
    if (opens != 0) opener = at + HighestBit(opens);
    open = left >= 64 ? carry : ((inside >> left) & 1) != 0;
    escapeBefore = marks.escapes >> 63;
  }
  Spill(cursor);
  return open ? opener - bytes : count;
}

}  // namespace
