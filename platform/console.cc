#include "platform/console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/answers.h"
#include "platform/console_state.h"
#include "platform/glyphs.h"
#include "platform/run.h"

ConsoleState Console;

namespace {

// A terminal that reports a larger window gets this many columns and rows.
constexpr int kMaxWindowSide = 1000;

// Cell offsets are computed in size_t: no window size can overflow them.
unsigned char* RowCells(int row) {
  return Console.cells.data() + static_cast<size_t>(row - 1) * static_cast<size_t>(Console.columns);
}

void ResetScreen(int columns, int rows) {
  Console.columns = columns;
  Console.rows = rows;
  Console.cells.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), ' ');
  Console.wrappedRows = 0;
  Console.atWrap = false;
  Console.out.clear();
  Console.holding = false;
  Console.input = {};
}

void AppendNumber(int value) {
  char text[16];
  int length = std::snprintf(text, sizeof text, "%d", value);
  Console.out.append(text, length);
}

// The terminal's cursor moved by ESC [ `count` `final`; nothing for a count
// of 0.
void AppendRelativeMove(int count, char final) {
  if (count <= 0) return;
  Console.out += "\x1b[";
  AppendNumber(count);
  Console.out += final;
}

// The terminal's cursor to `column`, `row` (CUP).
void AppendCursorMove(int column, int row) {
  Console.out += "\x1b[";
  AppendNumber(row);
  Console.out += ';';
  AppendNumber(column);
  Console.out += 'H';
}

// Plain mode logs a row once the cursor has left it downwards for good: a
// row that a wrap left still belongs to the cursor's line, whose start may
// yet be written over (OverwriteLineStart), so it waits until the line ends
// or the row scrolls out of the window.
void LogRow(int row) {
  Console.out += ScreenRowText(row);
  Console.out += '\n';
}

// Rows `first` to `last` that are in the window, in plain mode.
void LogRows(int first, int last) {
  if (Console.mode != ConsoleMode::kPlain) return;
  for (int row = std::max(first, 1); row <= last; row++) LogRow(row);
}

// The row where the cursor's line begins: 0 or less once it has scrolled
// out of the window.
int LineFirstRow() { return Console.row - Console.wrappedRows; }

// The cursor goes one row down, keeping its column, by a line feed or by a
// wrap (`wrap`: the line goes on); below the bottom row the window scrolls
// up and the cursor stays on the bottom row.
void MoveDown(bool wrap) {
  if (!wrap) LogRows(LineFirstRow(), Console.row);
  if (Console.mode == ConsoleMode::kTerminal) Console.out += '\n';
  if (Console.row < Console.rows) {
    Console.row++;
  } else {
    if (wrap && LineFirstRow() <= 1) LogRows(1, 1);  // a row of the line leaves the window
    std::memmove(RowCells(1), RowCells(2), static_cast<size_t>(Console.rows - 1) * static_cast<size_t>(Console.columns));
    std::memset(RowCells(Console.rows), ' ', Console.columns);
  }
}

// Shows `byte` at the cursor; BEL, BS, LF and CR act unless `glyphOnly`.
void PutByte(unsigned char byte, bool glyphOnly) {
  bool terminal = Console.mode == ConsoleMode::kTerminal;
  switch (glyphOnly ? 0x20 : byte) {
    case 7:  // BEL: the bell; nothing moves
      if (terminal) Console.out += '\a';
      return;
    case 8:  // BS: one column left, erasing nothing
      if (Console.column > 1) {
        Console.column--;
        Console.atWrap = false;
        if (terminal) Console.out += '\b';
      }
      return;
    case 10:  // LF: one row down, same column; a new line begins
      MoveDown(false);
      Console.wrappedRows = 0;
      Console.atWrap = false;
      if (terminal && Console.column > 1) {
        // The terminal may turn LF into CR LF; put the column back.
        Console.out += "\x1b[";
        AppendNumber(Console.column);
        Console.out += 'G';
      }
      return;
    case 13:  // CR: the left column of the same row, within the same line
      Console.column = 1;
      if (terminal) Console.out += '\r';
      return;
    default: {
      RowCells(Console.row)[Console.column - 1] = byte;
      if (terminal) {
        char glyph[kMaxGlyphBytes];
        Console.out.append(glyph, AppendGlyph(byte, glyph));
      }
      if (Console.column < Console.columns) {
        Console.column++;
        Console.atWrap = false;
      } else {
        // Wrap at once, so the terminal's deferred wrap never shows; the
        // line goes on on the next row.
        if (terminal) Console.out += '\r';
        Console.column = 1;
        MoveDown(true);
        Console.wrappedRows++;
        Console.atWrap = true;
      }
    }
  }
}

// Puts the cursor at `column`, `row`, where a new line begins; does nothing
// when either is 0 or beyond the window. Plain mode logs the rows of the
// line the cursor leaves that are above its row, and those the cursor
// passes downwards.
void PlaceCursor(int column, int row) {
  if (column < 1 || row < 1 || column > Console.columns || row > Console.rows) return;
  LogRows(LineFirstRow(), std::max(row, Console.row) - 1);
  Console.column = column;
  Console.row = row;
  Console.wrappedRows = 0;
  Console.atWrap = false;
  if (Console.mode == ConsoleMode::kTerminal) AppendCursorMove(column, row);
}

// Asks the terminal where its cursor is (ESC [ 6 n) and waits up to
// kAnswerWaitMs in all for the answer; keys typed meanwhile stay queued, in
// order. A signal that comes meanwhile is acted on at the next console write.
bool AskCursorPosition(int& column, int& row) {
  static const char kQuery[] = "\x1b[6n";
  if (write(STDERR_FILENO, kQuery, sizeof kQuery - 1) < 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  std::string got;
  PositionReply reply = SplitPositionReply(got);
  while (!reply.answered) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char buffer[256];
    ssize_t length = read(STDIN_FILENO, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    if (length <= 0) break;
    got.append(buffer, static_cast<size_t>(length));
    reply = SplitPositionReply(got);
  }
  Console.input.bytes += reply.keys;
  column = reply.column;
  row = reply.row;
  return reply.answered;
}

// The stop hooks, run inside the SIGTSTP handler (async-signal-safe calls
// only): the terminal's own mode while stopped, then the mode it had.
void GiveTerminalBack() {
  if (tcgetattr(STDIN_FILENO, &Console.stopped) != 0) return;
  Console.haveStopped = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &Console.original);
}

void TakeTerminalAgain() {
  if (Console.haveStopped == 0) return;
  Console.haveStopped = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &Console.stopped);
}

void StartTerminal() {
  Console.mode = ConsoleMode::kTerminal;
  winsize size{};
  int columns = 80, rows = 25;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = std::min<int>(size.ws_col, kMaxWindowSide);
    rows = std::min<int>(size.ws_row, kMaxWindowSide);
  }
  ResetScreen(columns, rows);
  Console.column = 1;
  Console.row = rows;
  if (tcgetattr(STDIN_FILENO, &Console.original) != 0) return;
  Console.haveTermios = true;
  SetStopHooks(GiveTerminalBack, TakeTerminalAgain);
  // For the rest of the run keys are not echoed, so typing during the batch
  // never disturbs the screen; for the position answer, no line editing, and
  // an Enter typed meanwhile stays CR, as in a key read.
  termios quiet = Console.original;
  quiet.c_lflag &= ~(ECHO | ICANON);
  quiet.c_iflag &= ~ICRNL;
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  int column = 0, row = 0;
  if (AskCursorPosition(column, row) && column >= 1 && row >= 1) {
    Console.column = column <= columns ? column : columns;
    Console.row = row <= rows ? row : rows;
  }
  quiet.c_lflag = Console.original.c_lflag & ~ECHO;
  quiet.c_iflag = Console.original.c_iflag;
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
}

}  // namespace

void FlushConsoleOutput() {
  if (Console.holding) return;
  size_t at = 0;
  while (at < Console.out.size() && Console.mode != ConsoleMode::kMemory) {
    ssize_t wrote = write(STDERR_FILENO, Console.out.data() + at, Console.out.size() - at);
    if (wrote > 0) {
      at += static_cast<size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      ActOnSignals();
    } else {
      break;  // a refused console write is dropped
    }
  }
  Console.out.clear();
}

void StartConsole() {
  AddExitHook(StopConsole);
  if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) {
    StartTerminal();
    return;
  }
  Console.mode = ConsoleMode::kPlain;
  ResetScreen(80, 25);
  Console.column = 1;
  Console.row = 25;
}

void StartMemoryConsole(int columns, int rows) {
  Console.mode = ConsoleMode::kMemory;
  ResetScreen(columns, rows);
  Console.column = 1;
  Console.row = 1;
}

void StopConsole() {
  ShowConsoleOutput();
  if (Console.mode == ConsoleMode::kPlain) {
    LogRows(LineFirstRow(), Console.row - 1);
    if (!ScreenRowText(Console.row).empty()) LogRow(Console.row);
    Console.wrappedRows = 0;
    FlushConsoleOutput();
  }
  if (Console.mode == ConsoleMode::kTerminal && Console.haveTermios) {
    tcsetattr(STDIN_FILENO, TCSANOW, &Console.original);
    Console.haveTermios = false;
  }
}

void ConsoleWrite(std::string_view text, std::string_view glyphs) {
  for (char c : text) PutByte(static_cast<unsigned char>(c), false);
  for (char c : glyphs) PutByte(static_cast<unsigned char>(c), true);
  FlushConsoleOutput();
  ActOnBreak();
  ActOnSignals();
}

void ConsoleNewLine() { ConsoleWrite("\r\n"); }

void MoveCursor(int column, int row) {
  PlaceCursor(column, row);
  FlushConsoleOutput();
}

bool CanOverwriteLine(int cells) {
  // The rows the text adds to the cursor's line, and the rows the window
  // scrolls by when they reach below its bottom.
  const int64_t added = (static_cast<int64_t>(Console.column) - 1 + std::max(cells, 0)) / Console.columns;
  const int64_t scrolled = std::max<int64_t>(0, Console.row + added - Console.rows);
  return Console.row - Console.wrappedRows - scrolled >= 1;
}

void OverwriteLineStart(std::string_view text) {
  const int first = LineFirstRow();
  if (first >= 1) {
    // The cells from the first row's start up to the cursor follow each
    // other in the screen, and the text takes no more of them: the cursor
    // and its line stay as they are, and nothing is logged or scrolls.
    const size_t room = static_cast<size_t>(Console.wrappedRows) * static_cast<size_t>(Console.columns) +
                        static_cast<size_t>(Console.column - 1);
    text = text.substr(0, std::min(room, text.size()));
    std::memcpy(RowCells(first), text.data(), text.size());
    if (Console.mode == ConsoleMode::kTerminal) {
      // Moves relative to where the terminal's cursor stands, as a line feed
      // puts the column back: up to the first row, then row by row, each
      // from its first column, so that the terminal's own wrap never comes
      // into it; then down and to the column the cursor had.
      const size_t columns = static_cast<size_t>(Console.columns);
      AppendRelativeMove(Console.wrappedRows, 'A');  // CUU: cursor up
      for (size_t at = 0; at < text.size(); at += columns) {
        Console.out += at == 0 ? "\r" : "\r\n";
        for (char c : text.substr(at, columns)) {
          char glyph[kMaxGlyphBytes];
          Console.out.append(glyph, AppendGlyph(static_cast<unsigned char>(c), glyph));
        }
      }
      const int rowsDown = Console.wrappedRows - static_cast<int>((std::max<size_t>(text.size(), 1) - 1) / columns);
      AppendRelativeMove(rowsDown, 'B');       // CUD: cursor down
      AppendRelativeMove(Console.column, 'G');  // CHA: to the column
    }
  }
  ConsoleWrite({});
}

void EndConsoleLine() {
  if (!Console.atWrap) {
    ConsoleNewLine();
    return;
  }
  // The wrap already took the cursor to the start of the next row: a new
  // line begins there.
  LogRows(LineFirstRow(), Console.row - 1);
  Console.wrappedRows = 0;
  Console.atWrap = false;
  ConsoleWrite({});
}

void HoldConsoleOutput() { Console.holding = true; }

void ShowConsoleOutput() {
  Console.holding = false;
  FlushConsoleOutput();
}

bool IsPlainConsole() { return Console.mode == ConsoleMode::kPlain; }

int CursorColumn() { return Console.column; }
int CursorRow() { return Console.row; }

WindowBounds ConsoleWindow() { return {0, 0, Console.columns - 1, Console.rows - 1}; }

std::string ScreenBytes(int row) {
  return std::string(reinterpret_cast<const char*>(RowCells(row)), Console.columns);
}

std::string ScreenRowText(int row) {
  const unsigned char* cells = RowCells(row);
  int end = Console.columns;
  while (end > 0 && cells[end - 1] == ' ') end--;
  std::string text;
  char glyph[kMaxGlyphBytes];
  for (int c = 0; c < end; c++) text.append(glyph, AppendGlyph(cells[c], glyph));
  return text;
}

void ActOnBreak() {
  if (!TakeBreak()) return;
  if (Console.mode == ConsoleMode::kTerminal) tcflush(STDIN_FILENO, TCIFLUSH);
  Console.input.bytes.clear();
  Console.input.scanCode = -1;
  Console.holding = false;  // what a redraw held back goes out with the "^C"
  ConsoleWrite("^C");
  ConsoleNewLine();
  EndRun(255);
}
