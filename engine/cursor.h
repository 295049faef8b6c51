// The cursor as the rules and the players move it, and the one home of the
// wrap: what writing into the last column does to the cursor, under both
// readings and both wraps, and the look for a line end after it that decides
// whether a file is made for terminals. The puts of bytes at the cursor
// (PutChar and PutRun, cursor.cc) and the fast core's own (core_loop.h) call
// these; the rules (rules.h) move the cursor through them. Above the page
// (page.h), whose rows and cursor these act on.
//
// core_loop.h includes this file into builds for wider instruction sets, so
// everything defined here has internal linkage and uses no inline library
// function (see core_loop.h).
#pragma once

#include <cstdint>

#include "engine/page.h"
#include "engine/reading.h"

// Places `byte` at the cursor and advances it; a byte in the last column (or
// beyond it, console reading) wraps as WrapAfterLastColumn says.
void PutChar(unsigned char byte);

// PutChar for each of `count` bytes, a row's worth at a time.
void PutRun(const unsigned char* bytes, int64_t count);

namespace {

// The cursor while a rule acts on it: kept in locals by the fast core, and
// given back to the page (Spill) before anything else reads or moves it.
struct Cursor {
  int column;           // 1 or more; beyond the last column only after H or u, console reading
  uint16_t row;         // 1 to PageHeight
  bool wrapPending;     // modern reading: the last column was written (PutChar)
  unsigned char* line;  // the bytes of row `row`
};
// Sixteen bytes, so that a cursor passed or returned by value travels in two
// registers.
static_assert(sizeof(Cursor) == 16);

// PageRow(row), worked out here, since the fast core needs it at every
// change of row and the puts at every byte: the row is marked as in use and
// written, as PageRow does.
[[gnu::always_inline]] inline ShortText& RowOf(int row) {
  if (row > PageBuffer.rowsInUse) [[unlikely]] UseRowsUpTo(row);
  int slot = PageBuffer.top + row - 1;
  slot = slot < PageHeight ? slot : slot - PageHeight;
  AddSlot(PageBuffer.slotsWritten, slot);
  return PageBuffer.rows[slot];
}

// The bytes of RowOf(row).
[[gnu::always_inline]] inline unsigned char* LineOf(int row) { return RowOf(row).bytes; }

[[maybe_unused]] Cursor Reload() {
  return {PageBuffer.Cursor.column, PageBuffer.Cursor.row, PageBuffer.WrapPending, LineOf(PageBuffer.Cursor.row)};
}

[[maybe_unused]] void Spill(const Cursor& cursor) {
  PageBuffer.Cursor.column = static_cast<uint16_t>(cursor.column);
  PageBuffer.Cursor.row = cursor.row;
  PageBuffer.WrapPending = cursor.wrapPending;
}

// NextRow on the cursor, for LF and for the fast core's wraps: one row down,
// the page scrolling on the bottom row; the column stays.
[[gnu::always_inline]] inline void NextLine(Cursor& cursor) {
  if (cursor.row < PageHeight) {
    cursor.row++;
  } else {
    ScrollUp();
  }
  cursor.line = LineOf(cursor.row);
}

// --- The wrap ---
// The one home of both wraps. Under the console reading, and under the
// modern reading with the PC's wrap (the default), a character written into
// the last column (or beyond it, console reading) moves the cursor at once
// to column 1 of the next row, the page scrolling on the bottom row; nothing
// is pending. Under the modern reading with a terminal's wrap (TerminalWrap)
// the cursor stays in the last column with a wrap pending, which the next
// printed byte carries out first and every move (Place) cancels.

// The cursor after a character was written at its column, the last one (or
// beyond it, console reading). Under the modern reading with the PC's wrap
// the write is counted, and its line end is looked for from the next byte
// on (LineEndWatch).
[[gnu::always_inline]] inline void WrapAfterLastColumn(Cursor& cursor, Reading reading) {
  if (reading == Reading::kModern && TerminalWrap) {
    cursor.column = PageColumns;
    cursor.wrapPending = true;
    return;
  }
  if (reading == Reading::kModern) {
    PageBuffer.lastColumnWrites++;
    PageBuffer.lineEndWatch = LineEndWatchState::kAwaiting;
  }
  cursor.column = 1;
  NextLine(cursor);
}

// Before a character is written: a pending wrap goes first.
[[gnu::always_inline]] inline void CarryOutPendingWrap(Cursor& cursor) {
  if (cursor.wrapPending) [[unlikely]] {
    cursor.wrapPending = false;
    cursor.column = 1;
    NextLine(cursor);
  }
}

// Whether a character written into the last column is line-ended: the next
// byte, passing over sequences ESC [, bytes 0x20 to 0x3F, then m or t (the
// colours), is CR or LF. Every player gives the watch the bytes after such a
// character, in order, from where it was written until the watch decides
// (PageBuffer.lineEndWatch back to kIdle); a block's player gives it the
// block's bytes first while it is still undecided.
// Gives the watch the bytes from `at` up to `end`, until it decides.
[[gnu::noinline]] [[maybe_unused]] void LineEndWatch(const unsigned char* at, const unsigned char* end) {
  using enum LineEndWatchState;
  LineEndWatchState state = PageBuffer.lineEndWatch;
  for (; at < end && state != kIdle; at++) {
    unsigned char byte = *at;
    if (state == kAwaiting) {
      if (byte == '\r' || byte == '\n') PageBuffer.lineEndedWrites++;
      state = byte == kEscapeByte ? kAfterEscape : kIdle;
    } else if (state == kAfterEscape) {
      state = byte == '[' ? kInColours : kIdle;
    } else if (byte == 'm' || byte == 't') {
      state = kAwaiting;
    } else if (!IsIntermediateByte(byte) && !IsParameterByte(byte)) {
      state = kIdle;
    }
  }
  PageBuffer.lineEndWatch = state;
}

}  // namespace
