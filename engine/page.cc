// The page keeps its rows in a ring so that scrolling, which art files do
// once per line past the bottom row, costs one blank row instead of moving
// them all; and it knows which rows were written since they were last
// blank, so that a clear or an erase of a tall page costs those rows only,
// whatever its range.

#include "engine/page.h"

#include <algorithm>
#include <cstring>

#include "engine/attribute_page.h"
#include "engine/reading.h"

// Constant-initialized, so that the rows (10000 of them, 2.5 MiB) sit in
// zero pages the program never touches beyond the rows a file reaches,
// instead of being cleared at start-up: a slot is blanked the first time it
// comes into use (UseRowsUpTo).
constinit Page PageBuffer{.rows = {}, .slack = {}, .top = 0, .rowsInUse = 0, .rowsShaped = 0, .slotsWritten = {},
                          .Cursor = {}, .WrapPending = false, .SavedCursor = {}, .ClearSeen = false,
                          .lastColumnWrites = 0, .lineEndedWrites = 0, .lineEndWatch = LineEndWatchState::kIdle};

namespace {

void MakeBlankRow(ShortText& row) {
  RowsTouched++;
  int length = ClearRowLength();
  if (length == kClearRowLength) {
    std::memset(row.bytes, ' ', kClearRowLength);  // the common width, in a few stores
  } else {
    std::memset(row.bytes, ' ', static_cast<size_t>(length));
  }
  row.length = static_cast<uint8_t>(length);
}

// The slot that holds row `row` (1 to the page's height).
int SlotOf(int row) {
  // top and row - 1 are both below the height: one subtraction wraps the sum.
  int slot = PageBuffer.top + row - 1;
  return slot < PageHeight ? slot : slot - PageHeight;
}

// Slot `slot` becomes a blank row, no longer written.
void BlankSlot(int slot) {
  MakeBlankRow(PageBuffer.rows[slot]);
  RemoveSlot(PageBuffer.slotsWritten, slot);
}

}  // namespace

int ClearRowLength() { return std::max(kClearRowLength, PageColumns); }

void SetPageColumns(int columns) {
  int before = ClearRowLength();
  PageColumns = std::clamp(columns, 1, kMaxPageColumns);
  // The rows in use are blanked at the new length by the next clear; the
  // others when they come into use.
  if (ClearRowLength() != before) {
    PageBuffer.rowsShaped = std::min(PageBuffer.rowsShaped, PageBuffer.rowsInUse);
    for (int slot = 0; slot < PageBuffer.rowsShaped; slot++) AddSlot(PageBuffer.slotsWritten, slot);
  }
}

void ResetPageBuffer() {
  ClearPage();
  HomeCursor();
  SaveCursor(1, 1);
  PageBuffer.ClearSeen = false;
}

void SetPageRows(int rows) {
  ClearPage();  // while the slots written lie within the height
  PageHeight = std::clamp(rows, 1, kMaxPageRows);
  ResetPageBuffer();
}

void UseRowsUpTo(int row) {
  // While top is 0 row r is slot r - 1; after a scroll every slot is a row.
  int reached = PageBuffer.top == 0 ? row : PageHeight;
  for (int slot = PageBuffer.rowsShaped; slot < reached; slot++) MakeBlankRow(PageBuffer.rows[slot]);
  PageBuffer.rowsShaped = std::max(PageBuffer.rowsShaped, reached);
  PageBuffer.rowsInUse = row;
}

ShortText& PageRow(int row) {
  if (row > PageBuffer.rowsInUse) UseRowsUpTo(row);
  int slot = SlotOf(row);
  AddSlot(PageBuffer.slotsWritten, slot);
  return PageBuffer.rows[slot];
}

void ResetLineEnds() {
  PageBuffer.lastColumnWrites = 0;
  PageBuffer.lineEndedWrites = 0;
  PageBuffer.lineEndWatch = LineEndWatchState::kIdle;
}

bool MadeForTerminals() {
  return PageBuffer.lastColumnWrites >= 3 && PageBuffer.lineEndedWrites * 10 >= PageBuffer.lastColumnWrites * 9;
}

void ClearPage() {
  ResetLineEnds();
  // Every slot not written is a blank row. Only a scroll moves top from slot
  // 0, and it uses the bottom row, so while top is 0 the rows in use are
  // slots 0 to rowsInUse - 1, and otherwise they are all the slots: those
  // are blank at today's length now.
  TakeAllSlots(PageBuffer.slotsWritten, [](int slot) { MakeBlankRow(PageBuffer.rows[slot]); });
  PageBuffer.rowsShaped = std::max(PageBuffer.rowsShaped, PageBuffer.rowsInUse);
  PageBuffer.top = 0;
  PageBuffer.rowsInUse = 0;
  if (ColourPage) ClearAttributes();
}

void HomeCursor() {
  PageBuffer.Cursor = {1, 1};
  PageBuffer.WrapPending = false;
}

void SaveCursor(uint16_t column, uint16_t row) { PageBuffer.SavedCursor = {column, row}; }

void RestoreCursor() {
  PageBuffer.Cursor = PageBuffer.SavedCursor;
  PageBuffer.WrapPending = false;
}

void EraseRows(int first, int last) {
  // Rows below those in use are blank already, and so is every row not
  // written.
  if (int inUse = std::min(last, PageBuffer.rowsInUse); first <= inUse) {
    auto blank = [](int slot) { MakeBlankRow(PageBuffer.rows[slot]); };
    TakeRingSlots(PageBuffer.slotsWritten, SlotOf(first), SlotOf(inUse), PageHeight, blank);
  }
  if (ColourPage) PaintRows(first, last);
}

void ScrollUp() {
  PageBuffer.top = PageBuffer.top + 1 < PageHeight ? PageBuffer.top + 1 : 0;
  if (PageBuffer.rowsInUse < PageHeight) UseRowsUpTo(PageHeight);
  BlankSlot(SlotOf(PageHeight));
  if (ColourPage) ScrollAttributes();
}

void NextRow() {
  if (PageBuffer.Cursor.row >= PageHeight) {
    ScrollUp();
    PageBuffer.Cursor.row = static_cast<uint16_t>(PageHeight);
  } else {
    PageBuffer.Cursor.row++;
  }
}

void PutCell(int row, int column, unsigned char byte, const CellColours& colours) {
  // Every row in use holds ClearRowLength() bytes or more, so the column
  // lies inside it.
  PageRow(row).bytes[column - 1] = byte;
  if (ColourPage) PaintCell(row, column, colours);
}

int RowsReached() { return std::max(PageBuffer.rowsInUse, 1); }

int ColourPageRows() { return FileReading == Reading::kModern ? RowsReached() : PageHeight; }

int TrimRows() {
  // The rows not in use are blank.
  int last = 0;
  for (int r = 1; r <= PageBuffer.rowsInUse; r++) {
    TrimRight(PageRow(r));
    if (PageRow(r).length > 0) last = r;
  }
  return last;
}

int WriteRows(ByteSink text, RowWriter writer) {
  int last = TrimRows();
  static const unsigned char kFormFeed = 12;
  static const unsigned char kLineEnd[] = {13, 10};
  if (PageBuffer.ClearSeen) text.write(text.context, &kFormFeed, 1);
  for (int r = 1; r <= last; r++) {
    writer.write(writer.context, r, PageRow(r));
    text.write(text.context, kLineEnd, sizeof kLineEnd);
  }
  return last;
}

namespace {

void WriteRowBytes(void* output, int, const ShortText& text) {
  const ByteSink& sink = *static_cast<const ByteSink*>(output);
  sink.write(sink.context, text.bytes, text.length);
}

}  // namespace

void WritePage(ByteSink output) { WriteRows(output, {WriteRowBytes, &output}); }
