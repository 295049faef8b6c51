// The console's state, shared by its output and key-reading halves.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"

// The key-reading half: keys typed ahead and the cursor shape.
struct KeyInput {
  std::string bytes;       // read (terminal, plain) or pushed (memory), not yet taken
  int scanCode = -1;       // after an extended key's 0, its scan code; else -1
  bool shapeSet = false;   // SetCursorShape was called in this run
  uint8_t shapeStart = 6;  // the shape last set: start and end line
  uint8_t shapeEnd = 7;
  std::string redraw;      // during a terminal key read: the held redraw it sent
};

struct ConsoleState {
  ConsoleMode mode = ConsoleMode::kPlain;
  int columns = 80;                 // window width
  int rows = 25;                    // window height
  int column = 1;                   // cursor, 1-based
  int row = 25;
  int wrappedRows = 0;              // rows of the cursor's line above its row, joined to it by wrapping
  bool atWrap = false;              // the cursor stands where a wrap put it, and has not moved since
  std::vector<unsigned char> cells;  // rows x columns bytes shown, blank 0x20
  std::string out;                  // terminal or log bytes of the write under way
  bool haveTermios = false;         // original is valid and must come back
  termios original{};               // the terminal's own mode at start-up
  termios stopped{};                // the run's mode when SIGTSTP came
  volatile sig_atomic_t haveStopped = 0;  // stopped is valid and must come back
  bool holding = false;             // out is kept back (HoldConsoleOutput)
  KeyInput input;
};

extern ConsoleState Console;

// How long the terminal may take to answer a query: the cursor position at
// start-up, the cursor shape at the prompt.
inline constexpr int kAnswerWaitMs = 300;

// The DECSCUSR sequence that shows the cursor shape from `start` to `end`.
const char* ShapeSequence(uint8_t start, uint8_t end);

// Writes Console.out to standard error (console output never fails) and
// empties it; while output is held, it keeps it.
void FlushConsoleOutput();
