// The page keeps its rows in a ring so that scrolling, which art files do
// once per line past the bottom row, costs one blank row instead of moving
// them all.

#include "engine/page.h"

#include <algorithm>
#include <cstring>

// Constant-initialized, so that the rows (10000 of them, 2.5 MiB) sit in
// zero pages the program never touches beyond the page's height, instead of
// being cleared at start-up.
constinit Page PageBuffer{};
int PageHeight = kDefaultPageRows;
int PageColumns = kPageColumns;

namespace {

void MakeBlankRow(ShortText& row) {
  std::memset(row.bytes, ' ', kClearRowLength);
  row.length = kClearRowLength;
}

// Advances the cursor past a byte placed in `column`.
void AdvanceFrom(int column) {
  if (column < kPageColumns) {
    PageBuffer.Cursor.column = static_cast<uint16_t>(column + 1);
  } else {
    PageBuffer.Cursor.column = 1;
    NextRow();
  }
}

}  // namespace

void SetPageColumns(int columns) { PageColumns = std::clamp(columns, 1, 255); }

void ResetPageBuffer() {
  ClearPage();
  HomeCursor();
  SaveCursor(1, 1);
  PageBuffer.ClearSeen = false;
}

void SetPageRows(int rows) {
  PageHeight = std::clamp(rows, 1, kMaxPageRows);
  ResetPageBuffer();
}

ShortText& PageRow(int row) {
  // top and row - 1 are both below the height: one subtraction wraps the sum.
  int slot = PageBuffer.top + row - 1;
  return PageBuffer.rows[slot < PageHeight ? slot : slot - PageHeight];
}

void ClearPage() {
  for (int slot = 0; slot < PageHeight; slot++) MakeBlankRow(PageBuffer.rows[slot]);
  PageBuffer.top = 0;
}

void HomeCursor() { PageBuffer.Cursor = {1, 1}; }

void SaveCursor(uint16_t column, uint16_t row) { PageBuffer.SavedCursor = {column, row}; }

void RestoreCursor() { PageBuffer.Cursor = PageBuffer.SavedCursor; }

void ScrollUp() {
  PageBuffer.top = PageBuffer.top + 1 < PageHeight ? PageBuffer.top + 1 : 0;
  MakeBlankRow(PageRow(PageHeight));
}

void NextRow() {
  if (PageBuffer.Cursor.row >= PageHeight) {
    ScrollUp();
    PageBuffer.Cursor.row = static_cast<uint16_t>(PageHeight);
  } else {
    PageBuffer.Cursor.row++;
  }
}

void PutChar(unsigned char byte) {
  int column = PageBuffer.Cursor.column;
  ShortText& row = PageRow(PageBuffer.Cursor.row);
  if (column <= row.length) {
    row.bytes[column - 1] = byte;
  } else if (row.length < ShortText::kCapacity) {
    row.bytes[row.length++] = byte;
  }
  AdvanceFrom(column);
}

void PutRun(const unsigned char* bytes, int64_t count) {
  while (count > 0) {
    int column = PageBuffer.Cursor.column;
    ShortText& row = PageRow(PageBuffer.Cursor.row);
    int64_t fit = std::min<int64_t>(count, kPageColumns - column + 1);
    if (column > kPageColumns || column - 1 + fit > row.length) {
      // Beyond column 80, or on a row shorter than the run: byte by byte.
      PutChar(*bytes++);
      count--;
      continue;
    }
    std::memcpy(row.bytes + column - 1, bytes, fit);
    bytes += fit;
    count -= fit;
    AdvanceFrom(column + static_cast<int>(fit) - 1);
  }
}

void WritePage(ByteSink output) {
  int last = 0;
  for (int r = 1; r <= PageHeight; r++) {
    TrimRight(PageRow(r));
    if (PageRow(r).length > 0) last = r;
  }
  static const unsigned char kFormFeed = 12;
  static const unsigned char kLineEnd[] = {13, 10};
  if (PageBuffer.ClearSeen) output.write(output.context, &kFormFeed, 1);
  for (int r = 1; r <= last; r++) {
    const ShortText& row = PageRow(r);
    output.write(output.context, row.bytes, row.length);
    output.write(output.context, kLineEnd, sizeof kLineEnd);
  }
}
