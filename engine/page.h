// The page: a virtual screen of 61 rows (a run setting: 1 to 10000) on which
// one input file is played.
//
// The cursor moves within 80 columns, while each row is a ShortText of its
// own length, 160 blanks after a clear; a row grows only when a byte is placed
// beyond its end and never beyond 255 bytes. The rows and the cursor belong to
// one file; the saved position and the form-feed flag belong to the run.
#pragma once

#include <cstdint>

#include "engine/host_io.h"
#include "engine/short_text.h"

inline constexpr int kDefaultPageRows = 61;
inline constexpr int kMaxPageRows = 10000;
static_assert(kMaxPageRows <= 65535, "a cursor row is 16 bits");
inline constexpr int kPageColumns = 80;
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
  int top;                    // slot that holds row 1; scrolling moves it
  CursorPlace Cursor;         // where the next printed byte goes
  CursorPlace SavedCursor;    // set by SaveCursor, carried from file to file
  bool ClearSeen;             // an erase-page was seen: output starts with 12
};

extern Page PageBuffer;

// Run settings, chosen once before the first file and kept by
// ResetPageBuffer.
extern int PageHeight;  // rows of the page, 1 to 10000 (SetPageRows)

// The run's start: a blank page, cursor home, saved position (1, 1), no
// erase-page seen. The page's height stays as set.
void ResetPageBuffer();

// A run setting, chosen before the first file: the page has `rows` rows (1 to
// 10000; values outside are clamped), 61 unless set. Every rule that names
// the bottom row names row `rows`. Starts the run afresh (ResetPageBuffer).
void SetPageRows(int rows);

// A setting chosen before each file: the page has `columns` columns (1 to
// 255; values outside are clamped), 80 unless set.
extern int PageColumns;
void SetPageColumns(int columns);

// Row r (1 to the page's height) of the page.
ShortText& PageRow(int row);

// Every row becomes 160 blanks; the cursor, saved position and flag stay.
void ClearPage();
void HomeCursor();
void SaveCursor(uint16_t column, uint16_t row);
void RestoreCursor();

// The page moves up one row; the bottom row comes in blank; the cursor stays.
void ScrollUp();

// The cursor goes one row down, scrolling on the bottom row; the column stays.
void NextRow();

// Places `byte` at the cursor and advances it, wrapping after column 80.
void PutChar(unsigned char byte);

// PutChar for each of `count` bytes, a row's worth at a time.
void PutRun(const unsigned char* bytes, int64_t count);

// Trims every row and writes the page: a form feed when ClearSeen is set,
// then rows 1 to the last non-empty one, each followed by CR LF.
void WritePage(ByteSink output);
