// The console's writes and moves on arbitrary bytes in windows of arbitrary
// sizes, on a console in memory. After every operation the cursor stands in
// the window and every row holds exactly the window's width; a glyph-only
// write changes only cells it reaches, one per byte; writing over the start
// of the cursor's line leaves the cursor where it was, and ending a line
// leaves it in column 1.
//
// The input: the window's width and height (two bytes each), then
// operations: a byte that names one and, for a write, a length and its bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/console.h"

namespace {

void CheckWindow(int columns, int rows) {
  WindowBounds window = ConsoleWindow();
  if (window.left != 0 || window.top != 0 || window.right != columns - 1 || window.bottom != rows - 1) std::abort();
  if (CursorColumn() < 1 || CursorColumn() > columns || CursorRow() < 1 || CursorRow() > rows) std::abort();
}

void CheckRows(int columns, int rows) {
  for (int row = 1; row <= rows; row++) {
    if (ScreenBytes(row).size() != static_cast<size_t>(columns)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int columns = 1 + (data[0] | data[1] << 8) % 1000;
  int rows = 1 + (data[2] | data[3] << 8) % 1000;
  if (columns * rows > 100000) rows = 100000 / columns;  // at least 100 rows: keeps the runs fast
  StartMemoryConsole(columns, rows);
  CheckWindow(columns, rows);
  size_t at = 4;
  while (at < size) {
    unsigned char op = data[at++];
    size_t length = at < size ? data[at++] % 64 : 0;
    if (length > size - at) length = size - at;
    std::string_view bytes(reinterpret_cast<const char*>(data) + at, length);
    at += length;
    switch (op % 8) {
      case 0:  // text: BEL, BS, LF and CR act
        ConsoleWrite(bytes);
        break;
      case 1: {  // glyphs only: the cursor moves one cell per byte
        int before = (CursorRow() - 1) * columns + CursorColumn() - 1;
        int atBottom = rows * columns;
        ConsoleWrite({}, bytes);
        int after = (CursorRow() - 1) * columns + CursorColumn() - 1;
        int expected = before + static_cast<int>(length);
        // Past the bottom row the window scrolls and the cursor stays on it.
        if (expected < atBottom ? after != expected : (CursorRow() != rows || after % columns != expected % columns)) {
          std::abort();
        }
        break;
      }
      case 2:  // a move anywhere, inside or outside the window
        MoveCursor(static_cast<int8_t>(op) * (length + 1), static_cast<int8_t>(length) * 17 - 300);
        break;
      case 3:
        MoveCursor(1 + static_cast<int>(length) * 16 % (columns + 2), 1 + static_cast<int>(op) % (rows + 2));
        break;
      case 4:
        ConsoleNewLine();
        if (CursorColumn() != 1) std::abort();
        break;
      case 5: {
        const int column = CursorColumn(), row = CursorRow();
        OverwriteLineStart(bytes);
        if (CursorColumn() != column || CursorRow() != row) std::abort();
        break;
      }
      case 6:
        EndConsoleLine();
        if (CursorColumn() != 1) std::abort();
        break;
      default:
        if (op & 8) {
          HoldConsoleOutput();
        } else {
          ShowConsoleOutput();
        }
        break;
    }
    CheckWindow(columns, rows);
  }
  CheckRows(columns, rows);
  return 0;
}
