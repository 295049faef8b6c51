// The console: a text screen with its own cursor and window, shown on the
// terminal behind standard error (terminal mode), written row by row as plain
// text when standard error or standard input is not a terminal (plain mode:
// each row once the cursor has left it for good, as the screen shows it
// then), or kept in memory only (for tests).
//
// Positions are 1-based within the window. Every byte but BEL, BS, LF and CR
// shows as its code page 437 glyph; a byte in the last column moves the cursor
// to the start of the next row at once; a move below the bottom row scrolls.
#pragma once

#include <string>
#include <string_view>

enum class ConsoleMode { kPlain, kTerminal, kMemory };

struct WindowBounds {
  int left, top, right, bottom;  // 0-based screen columns and rows
};

// Chooses the mode from standard input and standard error, takes the window
// size (each side at most 1000) and, in terminal mode, asks the terminal
// where its cursor is; keys typed meanwhile stay queued. While the run is
// stopped (SIGTSTP) the terminal has its own mode. Registers StopConsole as
// a way out of the run (EndRun).
void StartConsole();

// A console of `columns` x `rows` kept in memory, cursor at column 1 of the
// top row; nothing reaches the terminal.
void StartMemoryConsole(int columns, int rows);

// Plain mode: writes the cursor row if it holds anything. Terminal mode:
// restores the terminal's own input mode.
void StopConsole();

// Writes `text` at the cursor, then `glyphs`, every byte of which shows as
// its glyph (BEL, BS, LF and CR included: a file name or a typed key never
// reaches the terminal as a control byte); on the screen on return, in one
// terminal write. Acts on a pending Ctrl-Break, SIGTERM, SIGHUP or SIGQUIT
// afterwards.
void ConsoleWrite(std::string_view text, std::string_view glyphs = {});

// CR, then LF.
void ConsoleNewLine();

// A line is what is written from where the cursor was put (a start-up, a
// move, a line feed) on: a write that goes past the right edge takes it on
// to the next row, so a long line takes several rows.

// Ends the cursor's line: the cursor goes to column 1 of the row after the
// line's last character, and a new line begins there. That is CR LF, or no
// move at all when that character filled its row to the right edge and the
// wrap already put the cursor there (no empty row follows).
void EndConsoleLine();

// Whether a write of `cells` cells at the cursor leaves the first row of
// the cursor's line in the window, for OverwriteLineStart to write over: not
// when the line would scroll that row out of the window.
bool CanOverwriteLine(int cells);

// Writes `text` (every byte as its glyph) from column 1 of the first row of
// the cursor's line, never past the cursor, which stays where it is, in the
// same line; in one terminal write. Writes nothing when that row has
// scrolled out of the window. Acts on signals as ConsoleWrite does.
void OverwriteLineStart(std::string_view text);

// Does nothing when either is 0 or beyond the window.
void MoveCursor(int column, int row);

// Keeps back the terminal output of the writes and moves that follow, so that
// a redraw goes out in one terminal write: at ShowConsoleOutput, at the next
// key read, at a Ctrl-Break or at the end. The console's own cursor and
// screen follow every operation at once.
void HoldConsoleOutput();
void ShowConsoleOutput();

// Whether the console is in plain mode: its keys are the bytes of standard
// input, and each row it shows is logged once.
bool IsPlainConsole();

int CursorColumn();
int CursorRow();
WindowBounds ConsoleWindow();

// The bytes shown on a row of the window (1-based), one per column.
std::string ScreenBytes(int row);

// Row `row` as its glyphs in UTF-8, trailing blanks removed.
std::string ScreenRowText(int row);

// Acts on Ctrl-Break if it arrived: typed-ahead keys are dropped, "^C" and a
// line end are shown, and the run ends with 255.
void ActOnBreak();
