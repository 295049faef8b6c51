// The page: a virtual screen of 61 rows (a run setting: 1 to 10000) on which
// one input file is played.
//
// The cursor moves within 80 columns (a setting: 1 to 255), while each row is
// a ShortText of its own length, max(160, columns) blanks after a clear; a
// row grows only when a byte is placed beyond its end and never beyond 255
// bytes. The rows and the cursor belong to one file; the saved position and
// the form-feed flag belong to the run under the console reading, and to the
// file under the modern one.
#pragma once

#include <cstdint>

#include "engine/host_io.h"
#include "engine/short_text.h"

inline constexpr int kDefaultPageRows = 61;
inline constexpr int kMaxPageRows = 10000;
static_assert(kMaxPageRows <= 65535, "a cursor row is 16 bits");
inline constexpr int kDefaultPageColumns = 80;
inline constexpr int kMaxPageColumns = ShortText::kCapacity;
inline constexpr int kClearRowLength = 160;

struct CursorPlace {
  uint16_t column;  // 1-based
  uint16_t row;     // 1-based, 1 to the page's height
};

struct Page {
  // A ring of PageHeight slots: row r is rows[(top + r - 1) % PageHeight].
  // The slots past PageHeight are never touched, so the memory behind them
  // is never used.
  ShortText rows[kMaxPageRows];
  // Room after the last slot for the fast core's fixed-size copies, which
  // read and put back up to 128 bytes past the bytes they change.
  unsigned char slack[128];
  int top;                    // slot that holds row 1; scrolling moves it
  int rowsInUse;              // slots 0 to rowsInUse - 1 may differ from a blank row
  int rowsShaped;             // slots from here on were never blanked at today's blank length
  CursorPlace Cursor;         // where the next printed byte goes
  bool WrapPending;           // modern reading: a byte was put in the last column
  CursorPlace SavedCursor;    // set by SaveCursor
  bool ClearSeen;             // an erase-page was seen: output starts with 12
};

extern Page PageBuffer;

// Run settings, chosen once before the first file and kept by
// ResetPageBuffer.
extern int PageHeight;  // rows of the page, 1 to 10000 (SetPageRows)

// The run's start: a blank page, cursor home, saved position (1, 1), no
// erase-page seen. The page's height and width stay as set.
void ResetPageBuffer();

// A run setting, chosen before the first file: the page has `rows` rows (1 to
// 10000; values outside are clamped), 61 unless set. Every rule that names
// the bottom row names row `rows`. Starts the run afresh (ResetPageBuffer).
void SetPageRows(int rows);

// A setting chosen before each file: the page has `columns` columns (1 to
// 255; values outside are clamped), 80 unless set. Every rule that names
// column 80 names column `columns`, and a clear leaves max(160, columns)
// blanks in each row.
extern int PageColumns;
void SetPageColumns(int columns);

// How many blanks a cleared row holds: max(160, PageColumns).
int ClearRowLength();

// Marks rows 1 to `row` (more than PageBuffer.rowsInUse) as in use, first
// blanking the slots that were never blanked at the blank row's length, so
// that a tall page costs only the rows a file reaches.
void UseRowsUpTo(int row);

// Row r (1 to the page's height) of the page. Marks the row as in use, so
// that the next clear blanks it.
ShortText& PageRow(int row);

// Every row becomes a blank row; the cursor, saved position and flag stay.
// Costs the rows in use since the last clear, not the page's height.
void ClearPage();
void HomeCursor();
void SaveCursor(uint16_t column, uint16_t row);
void RestoreCursor();

// Rows first to last (1-based, within the page) become blank rows.
void EraseRows(int first, int last);

// The page moves up one row; the bottom row comes in blank; the cursor stays.
void ScrollUp();

// The cursor goes one row down, scrolling on the bottom row; the column stays.
void NextRow();

// Places `byte` at the cursor and advances it. Under the console reading a
// byte in the last column (or beyond it) sends the cursor to column 1 of the
// next row at once; under the modern reading the cursor stays in the last
// column with a wrap pending, which the next printed byte carries out first.
void PutChar(unsigned char byte);

// PutChar for each of `count` bytes, a row's worth at a time.
void PutRun(const unsigned char* bytes, int64_t count);

// Places `byte` in `column` (1 to PageColumns) of `row` (1 to the page's
// height), and on a page that keeps its colours draws it in `colours`; the
// cursor and the current attribute stay. The entry of the screen formats
// that lay out their cells themselves (pack_formats.h).
struct CellColours;
void PutCell(int row, int column, unsigned char byte, const CellColours& colours);

// Trims every row and writes the page: a form feed when ClearSeen is set,
// then rows 1 to the last non-empty one, each followed by CR LF.
void WritePage(ByteSink output);
