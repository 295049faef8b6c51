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
#include "engine/page_shape.h"
#include "engine/short_text.h"
#include "engine/slot_set.h"

static_assert(kMaxPageRows <= kSlotSetCapacity, "a set of slots holds every row");

struct CursorPlace {
  uint16_t column;  // 1-based
  uint16_t row;     // 1-based, 1 to the page's height
};

// Where the look for a line end after a character written into the last
// column stands (LineEndWatch, rules.h): nothing to look for; the next byte
// decides; after its ESC; inside its ESC [ ... m or t.
enum class LineEndWatchState : uint8_t { kIdle, kAwaiting, kAfterEscape, kInColours };

struct Page {
  // A ring of PageHeight slots: row r is rows[(top + r - 1) % PageHeight].
  // The slots past PageHeight are never touched, so the memory behind them
  // is never used.
  ShortText rows[kMaxPageRows];
  // Room after the last slot for the fast core's fixed-size copies, which
  // read and put back up to 128 bytes past the bytes they change.
  unsigned char slack[128];
  int top;                    // slot that holds row 1; scrolling moves it
  int rowsInUse;              // rows 1 to rowsInUse were reached since the last clear
  int rowsShaped;             // slots from here on were never blanked at today's blank length
  SlotSet slotsWritten;       // the slots that may differ from a blank row: every other is one
  CursorPlace Cursor;         // where the next printed byte goes
  bool WrapPending;           // modern reading: a byte was put in the last column
  CursorPlace SavedCursor;    // set by SaveCursor
  bool ClearSeen;             // an erase-page was seen: output starts with 12
  // Modern reading, played with the PC's wrap: the characters written into
  // the last column since the last full clear (the file's start, J 2 or 3),
  // how many of them were line-ended, and where the look at the bytes after
  // the last one stands (LineEndWatch, rules.h).
  int64_t lastColumnWrites;
  int64_t lineEndedWrites;
  LineEndWatchState lineEndWatch;
};

extern Page PageBuffer;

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
// blanks in each row. The height and width are PageHeight and PageColumns
// (page_shape.h), kept by ResetPageBuffer.
void SetPageColumns(int columns);

// How many blanks a cleared row holds: max(160, PageColumns).
int ClearRowLength();

// Marks rows 1 to `row` (more than PageBuffer.rowsInUse) as in use, first
// blanking the slots that were never blanked at the blank row's length, so
// that a tall page costs only the rows a file reaches.
void UseRowsUpTo(int row);

// Row r (1 to the page's height) of the page. Marks the row as in use and
// written, so that the next clear blanks it.
ShortText& PageRow(int row);

// The count of characters written into the last column starts afresh
// (ClearPage does so too).
void ResetLineEnds();

// Whether the file played so far is made for terminals: since the last full
// clear at least 3 characters were written into the last column and at least
// 90% of them were line-ended (the next byte, passing over sequences ending
// in m or t only, was CR or LF).
bool MadeForTerminals();

// Every row becomes a blank row; the cursor, saved position and flag stay.
// Costs the rows written since they were last blank, not the page's height.
void ClearPage();
void HomeCursor();
void SaveCursor(uint16_t column, uint16_t row);
void RestoreCursor();

// Rows first to last (1-based, within the page) become blank rows. Costs
// the rows among them written since they were last blank.
void EraseRows(int first, int last);

// The page moves up one row; the bottom row comes in blank; the cursor stays.
void ScrollUp();

// The cursor goes one row down, scrolling on the bottom row; the column stays.
void NextRow();

// Places `byte` in `column` (1 to PageColumns) of `row` (1 to the page's
// height), and on a page that keeps its colours draws it in `colours`; the
// cursor and the current attribute stay. The entry of the screen formats
// that lay out their cells themselves (pack_formats.h).
struct CellColours;
void PutCell(int row, int column, unsigned char byte, const CellColours& colours);

// The lowest row the cursor has been on since the last clear, or that holds
// a character (at least 1; the bottom row once the page has scrolled): the
// modern reading's colour page ends there.
int RowsReached();

// The rows a colour page shows at most: under the modern reading those up to
// the lowest row the cursor has been on or that holds a character
// (RowsReached), so that a coloured erase never colours the rest of a tall
// page; under the console reading every row.
int ColourPageRows();

// Trims every row (trailing blanks removed) and returns the last row that
// is not empty, 0 for none: where every writer's rows of text end.
int TrimRows();

// How a writer writes one row's text (trimmed): `row` is its number.
struct RowWriter {
  void (*write)(void* context, int row, const ShortText& text);
  void* context;
};

// The one walk over the page's text that the text writers take: trims every
// row (TrimRows), writes to `text` a form feed when ClearSeen is set (under the console
// reading only: the modern reading never sets it, and there a form feed is a
// cell's byte like any other), then for rows 1 to the last non-empty one the
// row through `row` and a CR LF to `text`. Returns that last row, 0 for none.
// The plain page (WritePage) and the SGR text take it. The HTML page and the
// picture take only its trim (TrimRows) and walk the colour page's rows
// themselves (ShownPageRows, driver/colour_writers.h), since those are other
// rows: they end at the last row that shows a cell, coloured blanks
// included, not at the last row of text (and never past ColourPageRows);
// each runs to its last shown cell, which may lie past the text's trimmed
// end; and they are joined by LF inside <pre>, with no form feed, whatever
// ClearSeen says. Sharing this walk would take a setting for each of the
// three, for a loop of three lines.
int WriteRows(ByteSink text, RowWriter row);

// WriteRows with each row's bytes written to `output` as they are.
void WritePage(ByteSink output);
