// Signal handlers only set a flag; the program acts on it at its next
// console operation, read or write, so no work happens inside a handler.

#include "platform/run.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>

#include "platform/console.h"
#include "platform/file_services.h"

namespace {

volatile sig_atomic_t BreakPending = 0;  // SIGINT arrived: Ctrl-Break
volatile sig_atomic_t EndSignal = 0;     // SIGTERM or SIGHUP arrived: its number
mode_t Umask = 022;                      // read once at start-up
bool Ending = false;                     // EndRun is under way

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

void StartRun(int argc, char** argv) {
  StartFileServices(argc, argv);
  Umask = umask(0);
  umask(Umask);
  // Console output never fails, and a file size limit is a failed write.
  Install(SIGPIPE, SIG_IGN);
  Install(SIGXFSZ, SIG_IGN);
  Install(SIGINT, OnBreak);
  Install(SIGTERM, OnEndSignal);
  Install(SIGHUP, OnEndSignal);
  StartConsole();
}

void EndRun(int code) {
  // A signal during the last console write must not start a second ending.
  Ending = true;
  DiscardPendingOutput();
  StopConsole();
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

mode_t CurrentUmask() { return Umask; }
