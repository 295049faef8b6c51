// The rules of play: what each control byte and each escape does to the
// cursor and the page, under both readings, one switch for each kind, with
// the reading (FileReading) and the page's size (PageHeight, PageColumns) as
// their settings. Every player acts through these functions: the fast core
// (core_loop.h), the interpreter's loops (interpreter.cc) and the reference
// player; they differ only in how they find the controls and sequences in
// the bytes, and printed bytes go onto the page through PutChar and PutRun.
//
// As in libvterm's state layer, each case works out where the cursor goes
// and Place alone clamps it onto the page; the cursor they move and the wrap
// live below, in cursor.h.
//
// core_loop.h includes this file into builds for wider instruction sets, so
// everything here has internal linkage and uses no inline library function
// (see core_loop.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/attribute_page.h"
#include "engine/cursor.h"
#include "engine/page.h"
#include "engine/reading.h"

namespace {

// The players collect a sequence into a ShortText: the grammar's limit.
static_assert(kCollectedBytes == ShortText::kCapacity);

// The finals of the modern reading that ApplyEscape acts on; every other
// final changes nothing on the text page, so the fast core need not visit
// it.
constexpr char kModernActingFinals[] = "ABCDEFGHJKdfsu";

int Min(int a, int b) { return a < b ? a : b; }
int Max(int a, int b) { return a > b ? a : b; }

// Each rule takes the reading it plays under (FileReading, or the one reading
// a player is built for, so that the other reading's branches fold away).

// The one place where a rule moves the cursor: the row stays on the page,
// the column at 1 or more, and under the modern reading at most the last
// column (a terminal keeps nothing beyond it; the console reading keeps
// columns beyond as places in the row). A move cancels a pending wrap.
[[gnu::always_inline]] inline void Place(Cursor& cursor, int column, int row, Reading reading) {
  int lastColumn = reading == Reading::kModern ? PageColumns : 65535;
  cursor.column = Min(Max(column, 1), lastColumn);
  if (row != cursor.row) {  // most moves stay on their row, which is on the page
    cursor.row = static_cast<uint16_t>(Min(Max(row, 1), PageHeight));
    cursor.line = LineOf(cursor.row);
  }
  cursor.wrapPending = false;
}

// Columns first to last of the cursor's row become blanks. While a file
// plays every row holds ClearRowLength() bytes or more (a clear and a scroll
// give that many, a put only lengthens), so the last column lies inside it.
void EraseColumns(Cursor& cursor, int first, int last) {
  if (first <= last) std::memset(cursor.line + first - 1, ' ', static_cast<size_t>(last - first + 1));
  if (ColourPage) PaintCells(cursor.row, first, last);
}

// --- Counts ---

// A sequence's parameters: the collected text (the bytes from the escape
// byte to the final, at most 255 kept) without its first byte, "[" as a
// rule. The three bytes from `text` on are readable whatever the length
// (the players keep room after the text). `intermediate` tells that the
// sequence held a byte 0x20 to 0x2F (the modern reading's players say so,
// also of a byte beyond the 255).
struct Parameters {
  const unsigned char* text;
  const unsigned char* end;  // past the last byte, or text - 1 for a sequence with no byte collected
  bool intermediate;
};

// How many bytes the parameters hold: at most the 254 after the first of
// the 255 collected bytes that count. Worked out where a rule reads them.
[[gnu::always_inline]] inline int Length(Parameters p) {
  int length = static_cast<int>(p.end - p.text);
  return Min(Max(length, 0), ShortText::kCapacity - 1);
}

// ParseCount of the `length` bytes at `text` (three of them readable). The
// common forms, no byte or one or two digits, come in no order a branch
// predictor could learn, so they are told apart by arithmetic; every other
// form goes through ParseCount.
[[gnu::always_inline]] inline int Count(const unsigned char* text, int length) {
  unsigned tens = text[0] - '0', ones = text[1] - '0';
  int none = length <= 0;
  int one = (length == 1) & (tens <= 9);
  int two = (length == 2) & (tens <= 9) & (ones <= 9);
  if ((none | one | two) == 0) return ParseCountOf(text, length);
  return one * static_cast<int>(tens) + two * static_cast<int>(tens * 10 + ones);
}

// Where the parameters' first ";" lies, or their length without one. The
// ";" of the common forms lies within the first three bytes.
[[gnu::always_inline]] inline int Separator(Parameters p, int length) {
  const unsigned char* t = p.text;
  int separator = t[0] == ';' ? 0 : t[1] == ';' ? 1 : t[2] == ';' ? 2 : 3;
  if (separator == 3) {
    while (separator < length && t[separator] != ';') separator++;
  }
  return separator < length ? separator : length;  // a ";" past them is none
}

// The parameter text of a sequence without parameters, readable as Count
// needs.
constexpr unsigned char kNoText[3] = {};

// The parameters' first count and the count of the text after their first
// ";" (0 without one). ParseCount reads up to the first ";", so the first
// is read from the text before it.
struct CountPair {
  int first, second;
};

[[gnu::always_inline]] inline CountPair Counts(Parameters p) {
  int length = Length(p);
  int separator = Separator(p, length);
  return {Count(p.text, separator), Count(p.text + separator + 1, length - separator - 1)};
}

// The parameters of a sequence collected in `collected`; a long one is
// copied into `room`, so that the bytes Count reads past them are readable
// (what they hold never changes a count).
[[maybe_unused]] Parameters CollectedParameters(const ShortText& collected, unsigned char (&room)[ShortText::kCapacity + 4],
                               bool intermediate) {
  if (collected.length + 4 <= ShortText::kCapacity) {
    return {collected.bytes + 1, collected.bytes + collected.length, intermediate};
  }
  std::memcpy(room, collected.bytes, collected.length);
  std::memset(room + collected.length, 0, 4);
  return {room + 1, room + collected.length, intermediate};
}

// Whether a sequence with the parameters `p` changes nothing whatever its
// final: under the modern reading, one holding an intermediate byte or whose
// parameters start with a private marker (< = > ?).
[[gnu::always_inline]] inline bool IsInertSequence(Parameters p, Reading reading) {
  return reading == Reading::kModern && (p.intermediate || (Length(p) > 0 && IsPrivateMarker(p.text[0])));
}

// Whether J in `mode` clears the whole page and homes the cursor under the
// modern reading.
constexpr bool IsWholePageMode(int mode) { return mode == 2 || mode == 3; }

// --- Erasing ---
// Erases are rare in art, so they are kept out of line, taking and giving
// back the cursor by value, so that the fast core's loop keeps the cursor
// and its other state in registers.

// The page cleared and the cursor home (FF, J).
[[gnu::noinline]] Cursor ClearAndHome(Cursor cursor, Reading reading) {
  ClearPage();
  cursor.row = 1;  // home: the clear moved the rows, and the cursor has been on row 1 alone since
  cursor.line = LineOf(1);
  Place(cursor, 1, 1, reading);
  return cursor;
}

// ED in `mode` (always 0 under the console reading, which reads no mode).
[[gnu::noinline]] Cursor EraseInPage(Cursor cursor, int mode, Reading reading) {
  if (reading == Reading::kConsole) {  // every form clears the whole page and sets the flag
    cursor = ClearAndHome(cursor, reading);
    PageBuffer.ClearSeen = true;
  } else if (mode == 0) {  // from the cursor to the end of the page
    EraseColumns(cursor, cursor.column, PageColumns);
    EraseRows(cursor.row + 1, PageHeight);
  } else if (mode == 1) {  // from the start of the page to the cursor
    EraseRows(1, cursor.row - 1);
    EraseColumns(cursor, 1, cursor.column);
  } else if (IsWholePageMode(mode)) {  // the whole page; home, as on the PC
    cursor = ClearAndHome(cursor, reading);
  }
  return cursor;
}

// EL in `mode` (always 0 under the console reading).
[[gnu::noinline]] Cursor EraseInRow(Cursor cursor, int mode) {
  if (mode == 0) {  // from the cursor to the last column
    EraseColumns(cursor, cursor.column, PageColumns);
  } else if (mode == 1) {  // from column 1 to the cursor
    EraseColumns(cursor, 1, cursor.column);
  } else if (mode == 2) {  // the whole row
    EraseColumns(cursor, 1, PageColumns);
  }
  return cursor;
}

// --- Controls ---

enum class ControlEffect {
  kActed,      // the control moved the cursor or changed the page
  kGlyph,      // under this reading the byte is no control: it is printed
  kEndOfFile,  // nothing after it is played
};

// What the control byte `byte` (0x00 to 0x1F) does under the reading, which
// the byte alone decides: the one list of the controls each reading acts on,
// which ApplyControl follows and the fast core's byte classes are checked
// against (core_loop.h).
constexpr ControlEffect ControlEffectOf(unsigned char byte, Reading reading) {
  bool modern = reading == Reading::kModern;
  switch (byte) {
    case '\b':  // BS and HT: the modern reading's only
    case '\t':
      return modern ? ControlEffect::kActed : ControlEffect::kGlyph;
    case '\n':  // LF and CR: both readings'
    case '\r':
      return ControlEffect::kActed;
    case '\f':  // FF: the console reading's only
      return modern ? ControlEffect::kGlyph : ControlEffect::kActed;
    case 0x1a:  // SUB, modern reading: the end of the file (a SAUCE record may follow)
      return modern ? ControlEffect::kEndOfFile : ControlEffect::kGlyph;
    default:  // BEL and the rest are glyphs
      return ControlEffect::kGlyph;
  }
}

// Plays the control byte `byte` (0x00 to 0x1F) under the reading, and says
// what it was (ControlEffectOf). Each case asks ControlEffectOf of its own
// byte, which folds to a constant, so that the one switch dispatches.
[[gnu::always_inline]] inline ControlEffect ApplyControl(Cursor& cursor, unsigned char byte, Reading reading) {
  bool modern = reading == Reading::kModern;
  ControlEffect effect = ControlEffect::kActed;
  switch (byte) {
    case '\b':  // BS, modern reading: one column left, not past column 1
      if ((effect = ControlEffectOf('\b', reading)) != ControlEffect::kActed) break;
      Place(cursor, cursor.column - 1, cursor.row, reading);
      break;
    case '\t':  // HT, modern reading: to the next column 8k+1, at most the last
      if ((effect = ControlEffectOf('\t', reading)) != ControlEffect::kActed) break;
      Place(cursor, (cursor.column - 1) / 8 * 8 + 9, cursor.row, reading);
      break;
    case '\n':  // LF: next row; the console keeps the column unless UnixLines
      if ((effect = ControlEffectOf('\n', reading)) != ControlEffect::kActed) break;
      NextLine(cursor);
      if (modern || UnixLines) Place(cursor, 1, cursor.row, reading);
      break;
    case '\f':  // FF, console reading: a new page; the erase-page flag is left alone
      if ((effect = ControlEffectOf('\f', reading)) != ControlEffect::kActed) break;
      cursor = ClearAndHome(cursor, reading);
      break;
    case '\r':  // CR: column 1, same row
      if ((effect = ControlEffectOf('\r', reading)) != ControlEffect::kActed) break;
      Place(cursor, 1, cursor.row, reading);
      break;
    default:  // SUB, BEL and the rest: acted on by neither reading
      effect = ControlEffectOf(byte, reading);
      break;
  }
  return effect;
}

// ApplyControl has a case for every control ControlEffectOf acts on.
constexpr bool ControlsHaveTheirCases() {
  for (int b = 0; b < 0x20; b++) {
    bool cased = b == '\b' || b == '\t' || b == '\n' || b == '\f' || b == '\r';
    for (Reading reading : {Reading::kConsole, Reading::kModern}) {
      if (!cased && ControlEffectOf(static_cast<unsigned char>(b), reading) == ControlEffect::kActed) return false;
    }
  }
  return true;
}
static_assert(ControlsHaveTheirCases());

// --- Sequences ---

// A sequence's colours and iCE switch (TakeColourSequence); one with an
// intermediate byte takes none. A sequence whose final changes nothing on
// the text page needs only this, and no cursor.
[[gnu::always_inline]] inline void TakeColours(unsigned char final, Parameters p) {
  if (!p.intermediate) TakeColourSequence(final, p.text, Length(p));
}

// What the sequence ending in `final` does. Under the console reading only
// the 14 letters of kConsoleFinals end a sequence; under the modern reading
// every byte 0x40 to 0x7E does, and one holding an intermediate byte or
// whose parameters start with a private marker (< = > ?) changes nothing.
// With `colours` (the colour page is kept) it also takes the colours and the
// iCE switch (TakeColourSequence); a player that never plays a colour page
// passes false, so that the test folds away.
[[gnu::always_inline]] inline void ApplyEscape(Cursor& cursor, unsigned char final, Parameters p, Reading reading,
                                               bool colours = ColourPage) {
  bool modern = reading == Reading::kModern;
  // Colours and the iCE switch (a private mode) before the modern reading
  // drops what changes nothing on the text page.
  if (colours) TakeColours(final, p);
  if (IsInertSequence(p, reading)) return;
  // How far a move goes: the console moves one place without parameters
  // and none for a count of 0; the modern reading counts a missing or zero
  // count as 1.
  auto steps = [&] {
    int length = Length(p);
    int count = Count(p.text, length);
    return modern ? Max(count, 1) : length == 0 ? 1 : count;
  };
  int column = cursor.column;
  int row = cursor.row;
  switch (final) {
    case 'A':  // CUU: cursor up, stopping at row 1
      if (int n = steps(); n > 0) Place(cursor, column, row - n, reading);
      break;
    case 'B':  // CUD: cursor down, stopping at the bottom row
      if (int n = steps(); n > 0) Place(cursor, column, row + n, reading);
      break;
    case 'C':  // CUF: cursor right, stopping at the last column (the console moves without parameters only from before it)
      if (int n = steps(); n > 0 && (modern || Length(p) > 0 || column < PageColumns)) {
        Place(cursor, Min(column + n, PageColumns), row, reading);
      }
      break;
    case 'D':  // CUB: cursor left, stopping at column 1
      if (int n = steps(); n > 0) Place(cursor, column - n, row, reading);
      break;
    case 'E':  // CNL: down, column 1
      Place(cursor, 1, row + steps(), reading);
      break;
    case 'F':  // CPL: up, column 1; console reading: home without parameters, else nothing
      if (modern) {
        Place(cursor, 1, row - steps(), reading);
      } else if (Length(p) == 0) {
        Place(cursor, 1, 1, reading);
      }
      break;
    case 'G':  // CHA: column N
      Place(cursor, steps(), row, reading);
      break;
    case 'H':    // CUP: row;column (without ";" column 1, 0 counts as 1)
    case 'f': {  // HVP: the same
      CountPair counts = Counts(p);
      Place(cursor, counts.second, counts.first, reading);
      break;
    }
    case 'd':  // VPA: row N, the column stays
      Place(cursor, column, steps(), reading);
      break;
    case 'J':  // ED: erase in page
      cursor = EraseInPage(cursor, modern ? Count(p.text, Length(p)) : 0, reading);
      break;
    case 'K':  // EL: erase in row; the cursor stays
      cursor = EraseInRow(cursor, modern ? Count(p.text, Length(p)) : 0);
      break;
    case 's':  // SCP: save the position (for this and later files, console reading)
      PageBuffer.SavedCursor = {static_cast<uint16_t>(column), static_cast<uint16_t>(row)};
      break;
    case 'u':  // RCP: restore it
      Place(cursor, PageBuffer.SavedCursor.column, PageBuffer.SavedCursor.row, reading);
      break;
    case 'm':  // SGR: colours (above), nothing on the text page
      break;
    default:  // h, l, n and every other final: modes and reports, nothing on the page
      break;
  }
}

// What an escape of the modern reading other than a sequence or a string
// does: ESC, then bytes 0x20 to 0x2F (`intermediate` when there was one),
// then `final` (0x30 to 0x7E).
[[maybe_unused]] void ApplyOtherEscape(Cursor& cursor, unsigned char final, bool intermediate, Reading reading) {
  if (intermediate) return;  // ESC ( B and the like: character sets, nothing on the page
  switch (final) {
    case '7':  // DECSC: save the position, as s does
      ApplyEscape(cursor, 's', {kNoText, kNoText, false}, reading);
      break;
    case '8':  // DECRC: restore it, as u does
      ApplyEscape(cursor, 'u', {kNoText, kNoText, false}, reading);
      break;
    default:  // every other escape: nothing on the page
      break;
  }
}

}  // namespace
