// The puts of bytes at the cursor that the interpreter, the reference player
// and the fast core's rare paths take: each byte goes into its row's cell (or
// the row grows by it) and into the attribute page on a colour page, and the
// cursor advances as the one wrap says.

#include "engine/cursor.h"

#include <algorithm>
#include <cstring>

#include "engine/attribute_page.h"
#include "engine/page.h"
#include "engine/reading.h"

namespace {

// Advances the cursor past a byte placed in `column`: to the next column,
// or as the wrap says.
void AdvanceFrom(int column) {
  if (column < PageColumns) {
    PageBuffer.Cursor.column = static_cast<uint16_t>(column + 1);
    return;
  }
  Cursor cursor = Reload();
  WrapAfterLastColumn(cursor, FileReading);
  Spill(cursor);
}

}  // namespace

void PutChar(unsigned char byte) {
  if (PageBuffer.WrapPending) {
    Cursor cursor = Reload();
    CarryOutPendingWrap(cursor);
    Spill(cursor);
  }
  PageBuffer.lineEndWatch = LineEndWatchState::kIdle;  // a printed byte ends no line
  int column = PageBuffer.Cursor.column;
  ShortText& row = RowOf(PageBuffer.Cursor.row);
  int placed = 0;  // where the byte went: its column, or the row's end
  if (column <= row.length) {
    row.bytes[column - 1] = byte;
    placed = column;
  } else if (row.length < ShortText::kCapacity) {
    row.bytes[row.length++] = byte;
    placed = row.length;
  }
  if (ColourPage && placed > 0) PaintCells(PageBuffer.Cursor.row, placed, placed);
  AdvanceFrom(column);
}

void PutRun(const unsigned char* bytes, int64_t count) {
  while (count > 0) {
    PageBuffer.lineEndWatch = LineEndWatchState::kIdle;  // a printed byte ends no line
    int column = PageBuffer.Cursor.column;
    ShortText& row = RowOf(PageBuffer.Cursor.row);
    int64_t fit = std::min<int64_t>(count, PageColumns - column + 1);
    if (PageBuffer.WrapPending || column > PageColumns || column - 1 + fit > row.length) {
      // A wrap to carry out first, beyond the last column, or on a row
      // shorter than the run: byte by byte.
      PutChar(*bytes++);
      count--;
      continue;
    }
    std::memcpy(row.bytes + column - 1, bytes, fit);
    if (ColourPage) PaintCells(PageBuffer.Cursor.row, column, column + static_cast<int>(fit) - 1);
    bytes += fit;
    count -= fit;
    AdvanceFrom(column + static_cast<int>(fit) - 1);
  }
}
