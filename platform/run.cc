// Signal handlers only set a flag; the program acts on it at its next
// console operation, read or write, so no work happens inside a handler.

#include "platform/run.h"

#include <csignal>
#include <cstdlib>

namespace {

// --- Module state, for the whole run ---
constexpr int kMaxExitHooks = 8;
volatile sig_atomic_t BreakPending = 0;  // SIGINT arrived: Ctrl-Break
volatile sig_atomic_t EndSignal = 0;     // SIGTERM or SIGHUP arrived: its number
bool Ending = false;                     // EndRun is under way
void (*ExitHooks[kMaxExitHooks])() = {};  // what EndRun undoes, in this order
int ExitHookCount = 0;

void OnBreak(int) { BreakPending = 1; }
void OnEndSignal(int signal) { EndSignal = signal; }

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

bool SignalArrived() { return BreakPending != 0 || (EndSignal != 0 && !Ending); }
