// The page: a virtual screen of 61 rows on which one input file is played.
//
// The cursor moves within 80 columns, while each row is a ShortText of its
// own length, 160 blanks after a clear; a row grows only when a byte is placed
// beyond its end and never beyond 255 bytes. The rows and the cursor belong to
// one file; the saved position and the form-feed flag belong to the run.
#pragma once

#include <cstdint>

#include "engine/host_io.h"
#include "engine/short_text.h"

inline constexpr int kPageRows = 61;
inline constexpr int kPageColumns = 80;
inline constexpr int kClearRowLength = 160;

struct CursorPlace {
  uint16_t column;  // 1-based
  uint16_t row;     // 1-based, 1 to 61
};

struct Page {
  ShortText rows[kPageRows];  // a ring: row r is rows[(top + r - 1) % 61]
  int top;                    // slot that holds row 1; scrolling moves it
  CursorPlace Cursor;         // where the next printed byte goes
  CursorPlace SavedCursor;    // set by SaveCursor, carried from file to file
  bool ClearSeen;             // an erase-page was seen: output starts with 12
};

extern Page PageBuffer;

// The run's start: a blank page, cursor home, saved position (1, 1), no
// erase-page seen.
void ResetPageBuffer();

// Row r (1 to 61) of the page.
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
