// The run: start-up, signals and the one way out of the program.
#pragma once

#include <sys/types.h>

// Takes the command line, sets up signal handling and the console.
void StartRun(int argc, char** argv);

// Ends the run with `code`: the output under way is removed, the console's
// last row is written and the terminal's input mode restored.
[[noreturn]] void EndRun(int code);

// Ends the run at once if SIGTERM or SIGHUP arrived (exit code 128 plus the
// signal's number). Called wherever the program may wait.
void ActOnSignals();

// Whether Ctrl-Break (SIGINT) arrived; clears the mark.
bool TakeBreak();

// Whether Ctrl-Break, SIGTERM or SIGHUP arrived and waits to be acted on;
// clears nothing. A wait checks it with the signals blocked.
bool SignalArrived();

// The file creation mask of the process.
mode_t CurrentUmask();
