// The run's signals and its one way out: a leaf that every part of the
// program may include. What must be undone on the way out (the terminal's
// mode, an output under way) is registered here by the part that did it.
#pragma once

// Sets up signal handling: SIGPIPE and SIGXFSZ are ignored (console output
// never fails, and a file size limit is a failed write); SIGINT (Ctrl-Break),
// SIGTERM and SIGHUP only set a mark that the program acts on.
void InstallSignalHandlers();

// Adds `hook` to what EndRun does before the program exits; hooks run in the
// order they were added.
void AddExitHook(void (*hook)());

// Ends the run with `code`: the exit hooks run (the output under way is
// removed, the console's last row is written and the terminal's input mode
// restored), then the program exits.
[[noreturn]] void EndRun(int code);

// Ends the run at once if SIGTERM or SIGHUP arrived (exit code 128 plus the
// signal's number). Called wherever the program may wait.
void ActOnSignals();

// Whether Ctrl-Break (SIGINT) arrived; clears the mark.
bool TakeBreak();

// Whether Ctrl-Break, SIGTERM or SIGHUP arrived and waits to be acted on;
// clears nothing. A wait checks it with the signals blocked.
bool SignalArrived();
