// The run's signals and its one way out: a leaf that every part of the
// program may include. What must be undone on the way out (the terminal's
// mode, an output under way) is registered here by the part that did it.
#pragma once

#include <csignal>

// Sets up signal handling: SIGPIPE and SIGXFSZ are ignored (console output
// never fails, and a file size limit is a failed write); SIGINT (Ctrl-Break),
// SIGTERM, SIGHUP and SIGQUIT only set a mark that the program acts on;
// SIGTSTP stops the program between the two stop hooks.
void InstallSignalHandlers();

// What the SIGTSTP handler does around the stop: `beforeStop` gives the
// terminal its own mode back, then the program stops as SIGTSTP's default
// action would (unless its process group is orphaned); on SIGCONT
// `afterContinue` sets the run's mode again and the continued mark is set.
// Both run inside the signal handler: they may only call async-signal-safe
// functions.
void SetStopHooks(void (*beforeStop)(), void (*afterContinue)());

// Adds `hook` to what EndRun does before the program exits; hooks run in the
// order they were added, each once however often it was added.
void AddExitHook(void (*hook)());

// Ends the run with `code`: the exit hooks run (the output under way is
// removed, the console's last row is written and the terminal's input mode
// restored), then the program exits.
[[noreturn]] void EndRun(int code);

// Ends the run at once if SIGTERM, SIGHUP or SIGQUIT arrived (exit code 128
// plus the signal's number). Called wherever the program may wait.
void ActOnSignals();

// Whether Ctrl-Break (SIGINT) arrived; clears the mark.
bool TakeBreak();

// Whether the program was stopped and continued since the last call; clears
// the mark.
bool TakeContinued();

// Whether Ctrl-Break, SIGTERM, SIGHUP or SIGQUIT arrived, or the program was
// continued, and waits to be acted on; clears nothing. A wait checks it with
// those signals and SIGTSTP blocked (BlockableSignals).
bool SignalArrived();

// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGTSTP.
sigset_t BlockableSignals();
