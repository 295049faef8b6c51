// The console's state, shared by its output and key-reading halves.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

#include "platform/console.h"

struct ConsoleState {
  ConsoleMode mode = ConsoleMode::kPlain;
  int columns = 80;                 // window width
  int rows = 25;                    // window height
  int column = 1;                   // cursor, 1-based
  int row = 25;
  std::vector<unsigned char> cells;  // rows x columns bytes shown, blank 0x20
  std::string out;                  // terminal or log bytes of the write under way
  bool haveTermios = false;         // original is valid and must come back
  termios original{};               // the terminal's own mode at start-up
};

extern ConsoleState Console;

// Writes Console.out to standard error (console output never fails) and
// empties it.
void FlushConsoleOutput();
