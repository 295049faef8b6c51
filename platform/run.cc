// Signal handlers only set a flag; the program acts on it at its next
// console operation, read or write, so no work happens inside a handler.
// The one exception is SIGTSTP: a stop must give the terminal its own mode
// back at once, even in the middle of a long file, and nothing of the program
// runs while it is stopped. Its handler calls the stop hooks, which use only
// tcgetattr and tcsetattr (async-signal-safe), stops by re-raising SIGTSTP
// with the default action, and on SIGCONT undoes that; the redraw of a field
// being edited is left to the key reader, through the continued mark.

#include "platform/run.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

// --- Module state, for the whole run ---
constexpr int kMaxExitHooks = 8;
volatile sig_atomic_t BreakPending = 0;  // SIGINT arrived: Ctrl-Break
volatile sig_atomic_t EndSignal = 0;     // SIGTERM, SIGHUP or SIGQUIT arrived: its number
volatile sig_atomic_t Continued = 0;     // stopped by SIGTSTP, then continued
using Hook = void (*)();
static_assert(std::atomic<Hook>::is_always_lock_free, "the stop hooks are read in a signal handler");
std::atomic<Hook> BeforeStop{nullptr};   // gives the terminal its own mode back
std::atomic<Hook> AfterContinue{nullptr};  // sets the run's mode again
bool Ending = false;                     // EndRun is under way
void (*ExitHooks[kMaxExitHooks])() = {};  // what EndRun undoes, in this order
int ExitHookCount = 0;

void OnBreak(int) { BreakPending = 1; }
void OnEndSignal(int signal) { EndSignal = signal; }

// SIGTSTP: the terminal's own mode, the stop, and on SIGCONT the run's mode.
// SIGTSTP is blocked while its handler runs: the default action is put in
// place, the signal raised again and unblocked, which stops the program; once
// continued, SIGTSTP is blocked again and the handler put back.
void OnStop(int) {
  int savedErrno = errno;
  if (Hook hook = BeforeStop.load()) hook();
  struct sigaction stop {}, handler;
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &handler);
  raise(SIGTSTP);
  sigset_t tstp, mask;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &mask);  // stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGTSTP, &handler, nullptr);
  if (Hook hook = AfterContinue.load()) hook();
  Continued = 1;
  errno = savedErrno;
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns at once
  sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  Install(SIGPIPE, SIG_IGN);
  Install(SIGXFSZ, SIG_IGN);
  Install(SIGINT, OnBreak);
  Install(SIGTERM, OnEndSignal);
  Install(SIGHUP, OnEndSignal);
  Install(SIGQUIT, OnEndSignal);
  Install(SIGTSTP, OnStop);
}

void SetStopHooks(void (*beforeStop)(), void (*afterContinue)()) {
  BeforeStop.store(beforeStop);
  AfterContinue.store(afterContinue);
}

void AddExitHook(void (*hook)()) {
  for (int i = 0; i < ExitHookCount; i++) {
    if (ExitHooks[i] == hook) return;
  }
  if (ExitHookCount < kMaxExitHooks) ExitHooks[ExitHookCount++] = hook;
}

void EndRun(int code) {
  // A signal during the last console write must not start a second ending.
  Ending = true;
  for (int i = 0; i < ExitHookCount; i++) ExitHooks[i]();
  std::exit(code);
}

void ActOnSignals() {
  if (EndSignal != 0 && !Ending) EndRun(128 + EndSignal);
}

bool TakeBreak() {
  if (BreakPending == 0) return false;
  BreakPending = 0;
  return true;
}

bool TakeContinued() {
  if (Continued == 0) return false;
  Continued = 0;
  return true;
}

bool SignalArrived() { return BreakPending != 0 || Continued != 0 || (EndSignal != 0 && !Ending); }

sigset_t BlockableSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) sigaddset(&signals, signal);
  return signals;
}
