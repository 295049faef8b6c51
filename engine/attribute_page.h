// The attribute page: beside the text page, the colours each cell was drawn
// in, and the current attribute that the next placed byte, erase or
// scrolled-in row gets.
//
// A cell costs its attribute byte. The modern reading's colours that the
// byte cannot name (flags, 256-colour and 24-bit values) sit in a side row
// that a row gets only once such a cell is drawn on it, so a page without
// them never pays for them. Rows scroll as the text page's do, in a ring.
// A row holds cells of its own only once something is drawn on it; every
// other row is blanks in the colours of the last erase that reached it, kept
// as runs of rows, so that an erase or a clear costs the rows drawn on in
// its range, whatever its colours and however many rows it names.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/colours.h"
#include "engine/page_shape.h"
#include "engine/short_text.h"
#include "engine/slot_set.h"

inline constexpr int kAttributeColumns = ShortText::kCapacity;  // a row's places, as a text row's

struct AttributeRow {
  uint8_t cells[kAttributeColumns];  // each cell's attribute byte
  uint16_t side;                     // 1 + the index of its side row, 0 for none
};

struct AttributePage {
  // A ring of PageHeight slots: row r is rows[(top + r - 1) % PageHeight].
  AttributeRow rows[kMaxPageRows];
  int top;              // slot that holds row 1
  int64_t scrolled;     // rows scrolled off since the last erased page
  SlotSet drawn;        // the slots that hold their cells; the others hold no side row
  int rowsReached;      // rows past this one are all `blank`
  CellColours blank;    // the colours of the last erased page
  CellColours current;  // what the next placed byte, erase or scrolled-in row gets
  bool iceSwitch;       // the last ESC[?33h or ESC[?33l was ?33h
};

extern AttributePage AttributeBuffer;

// A run setting, chosen before the first file: whether the page keeps its
// colours (the attribute page follows every placed byte, erase and scroll).
// Off unless set, and then nothing of the attribute page is computed.
extern bool ColourPage;
void SetColourPage(bool on);

// The start of a file: every cell 07h, the current attribute 07h, no side
// rows, the iCE switch off.
void ResetAttributes();

// The sequence ending in `final` whose parameters are the `length` bytes at
// `parameters` (the collected bytes after the first), read as FileReading
// says: `m` and `t` change the current attribute (NextColours), `?33h` and
// `?33l` the iCE switch.
static inline void TakeColourSequence(unsigned char final, const unsigned char* parameters, int length);

// TakeColourSequence of parameters of which the 8 bytes from `parameters`
// on are readable (a player's input block), for the fast core.
static inline void TakeColourSequenceInBlock(unsigned char final, const unsigned char* parameters, int length);

// TakeColourSequence for every sequence but `m` under the console reading.
void TakeOtherColourSequence(unsigned char final, const unsigned char* parameters, int length);

// Cells `first` to `last` (1-based, clipped to the row's places) of `row`
// get the current attribute: bytes placed there, or blanks erased.
void PaintCells(int row, int first, int last);

// The cells of row `row` (within the page), for a player that puts runs of
// bytes itself under the console reading, whose colours the byte alone
// says: setting cells there is PaintCells on them. Valid until the next
// erase, scroll or clear. A row drawn on already is found here; another is
// drawn on first (DrawnCells).
static inline uint8_t* ConsoleAttributeCells(int row);
uint8_t* DrawnCells(int row);

// The cell at `column` (1 to kAttributeColumns) of `row` gets `colours`;
// the current attribute stays (a cell placed by PutCell).
void PaintCell(int row, int column, const CellColours& colours);

// Every cell of rows `first` to `last` (within the page) gets the current
// attribute (erased rows).
void PaintRows(int first, int last);

// Every cell of every row gets the current attribute (an erased page).
void ClearAttributes();

// The page moves up one row, as ScrollUp does the text page's; the bottom
// row comes in in the current attribute.
void ScrollAttributes();

// The colours of the cell at `column` (1 to kAttributeColumns) of `row`.
CellColours CellAt(int row, int column);

// The rows that may differ from the last erase's blanks: rows 1 to this.
int AttributeRowsInUse();

// How many rows hold a side row (for tests and measurements).
int SideRowsInUse();

// The common case, `m` under the console reading, at the caller: the byte
// alone changes. (Static, as ConsoleAttributeCells: the fast core's builds
// for wider instruction sets call them, and must share no code.)
static inline void TakeColourSequence(unsigned char final, const unsigned char* parameters, int length) {
  if (final == 'm' && FileReading == Reading::kConsole) {
    std::string_view text(reinterpret_cast<const char*>(parameters), static_cast<size_t>(length > 0 ? length : 0));
    AttributeBuffer.current.attribute = ApplyChange(ConsoleAttributeChange(text), AttributeBuffer.current.attribute);
  } else {
    TakeOtherColourSequence(final, parameters, length);
  }
}

static inline uint8_t* ConsoleAttributeCells(int row) {
  int slot = AttributeBuffer.top + row - 1;
  slot = slot < PageHeight ? slot : slot - PageHeight;
  return HasSlot(AttributeBuffer.drawn, slot) ? AttributeBuffer.rows[slot].cells : DrawnCells(row);
}

static inline void TakeColourSequenceInBlock(unsigned char final, const unsigned char* parameters, int length) {
  if (final == 'm' && FileReading == Reading::kConsole) {
    AttributeBuffer.current.attribute =
        ApplyChange(ConsoleAttributeChangeAt(parameters, length > 0 ? length : 0), AttributeBuffer.current.attribute);
  } else {
    TakeColourSequence(final, parameters, length);
  }
}
