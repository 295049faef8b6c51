// Keys and the cursor shape. The decoder (DecodeTerminalKey) is pure: it
// turns the front of the bytes a terminal sent into one PC key. The reader
// around it owns the waiting: raw mode for the time of one key read, a short
// wait that tells a lone ESC from the start of a sequence, and signals acted
// on while it waits.
//
// Sequences decoded, as xterm and tmux send them (CSI is ESC [, SS3 is ESC O;
// ";5" is the Ctrl modifier, also accepted in the older forms CSI 5 D and
// SS3 5 D):
//   Left   CSI D, SS3 D          Ctrl-Left   CSI 1;5 D
//   Right  CSI C, SS3 C          Ctrl-Right  CSI 1;5 C
//   Home   CSI H, SS3 H, CSI 1~, CSI 7~    Ctrl-Home  CSI 1;5 H, CSI 1;5~, CSI 7;5~
//   End    CSI F, SS3 F, CSI 4~, CSI 8~    Ctrl-End   CSI 1;5 F, CSI 4;5~, CSI 8;5~
//   Ins    CSI 2~                Del         CSI 3~
//   F3     SS3 R, CSI 13~, and the Linux console's ESC [ [ C
//   Enter  SS3 M (the keypad's Enter)
//   Ctrl-2 NUL (Ctrl-Space, Ctrl-@): 0 and scan code 3, as on the PC
// Swallowed whole: every other CSI or SS3 sequence (other keys, other
// modifiers, late answers to the terminal queries), the string controls DCS,
// OSC, SOS, PM and APC up to their ST (ESC \) or BEL, ESC and one byte (an
// Alt key), and ESC ESC with the sequence after it. A CSI cut by a byte that
// cannot belong to it ends before that byte, which is decoded on its own.

#include "platform/keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "platform/answers.h"
#include "platform/console_state.h"
#include "platform/run.h"

namespace {

constexpr unsigned char kEsc = 27;
constexpr unsigned char kEnter = 13;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kCtrlC = 3;

// A key's sequence arrives in one piece; an ESC with nothing after it within
// this time is the Esc key, and a sequence that stops this long is cut.
constexpr int kSequenceWaitMs = 50;

// --- The decoder ---

DecodedKey NeedMore() { return {0, 0, {0, 0}}; }
DecodedKey Swallow(int length) { return {length, 0, {0, 0}}; }
DecodedKey Character(int length, unsigned char code) { return {length, 1, {code, 0}}; }
DecodedKey Extended(int length, unsigned char scan) { return {length, 2, {0, scan}}; }

bool IsParameterByte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// The numbers of a parameter text of digits and at most one ";" (an empty
// number is 0). False for anything else: private markers, more numbers.
bool ParseParameters(std::string_view text, int numbers[2], int& count) {
  numbers[0] = numbers[1] = 0;
  count = text.empty() ? 0 : 1;
  for (char c : text) {
    if (c == ';') {
      if (count == 2) return false;
      count = 2;
    } else if (c >= '0' && c <= '9') {
      int& number = numbers[count - 1];
      if (number < 1000) number = number * 10 + (c - '0');
    } else {
      return false;
    }
  }
  return true;
}

// The modifier of a letter-final key sequence: 1 none, 5 Ctrl; 0 when the
// parameters do not fit a key (CSI 1;5 D, or the older CSI 5 D).
int LetterModifier(const int numbers[2], int count) {
  if (count == 0) return 1;
  if (count == 1) return numbers[0] == 0 ? 1 : numbers[0];
  if (numbers[0] > 1) return 0;
  return numbers[1] == 0 ? 1 : numbers[1];
}

// The key named by a CSI or SS3 sequence of `length` bytes with this final
// letter and modifier; swallowed when it names no key of the program.
DecodedKey LetterKey(int length, unsigned char final, int modifier) {
  if (modifier == 1) {
    switch (final) {
      case 'C': return Extended(length, kScanRight);
      case 'D': return Extended(length, kScanLeft);
      case 'H': return Extended(length, kScanHome);
      case 'F': return Extended(length, kScanEnd);
    }
  } else if (modifier == 5) {
    switch (final) {
      case 'C': return Extended(length, kScanCtrlRight);
      case 'D': return Extended(length, kScanCtrlLeft);
      case 'H': return Extended(length, kScanCtrlHome);
      case 'F': return Extended(length, kScanCtrlEnd);
    }
  }
  return Swallow(length);
}

// CSI n ~ and CSI n;5 ~ (the VT220 editing and function keys).
DecodedKey TildeKey(int length, const int numbers[2], int count) {
  if (count == 0) return Swallow(length);
  int modifier = count == 2 && numbers[1] != 0 ? numbers[1] : 1;
  switch (numbers[0]) {
    case 1: case 7:  // Home
      return modifier == 1 ? Extended(length, kScanHome)
             : modifier == 5 ? Extended(length, kScanCtrlHome) : Swallow(length);
    case 4: case 8:  // End
      return modifier == 1 ? Extended(length, kScanEnd)
             : modifier == 5 ? Extended(length, kScanCtrlEnd) : Swallow(length);
    case 2: return modifier == 1 ? Extended(length, kScanIns) : Swallow(length);
    case 3: return modifier == 1 ? Extended(length, kScanDel) : Swallow(length);
    case 13: return modifier == 1 ? Extended(length, kScanF3) : Swallow(length);
  }
  return Swallow(length);
}

// ESC [ [ x: the Linux console's F1 to F5 (A to E).
DecodedKey DecodeLinuxFunctionKey(std::string_view in, bool complete) {
  if (in.size() < 4) return complete ? Swallow(static_cast<int>(in.size())) : NeedMore();
  unsigned char key = in[3];
  if (!IsFinalByte(key)) return Swallow(3);
  return key == 'C' ? Extended(4, kScanF3) : Swallow(4);
}

// ESC [ parameters intermediates final.
DecodedKey DecodeCsi(std::string_view in, bool complete) {
  if (in.size() > 2 && in[2] == '[') return DecodeLinuxFunctionKey(in, complete);
  size_t at = 2;
  while (at < in.size() && IsParameterByte(in[at])) at++;
  size_t parametersEnd = at;
  while (at < in.size() && IsIntermediateByte(in[at])) at++;
  if (at == in.size()) return complete ? Swallow(static_cast<int>(at)) : NeedMore();
  unsigned char final = in[at];
  if (!IsFinalByte(final)) return Swallow(static_cast<int>(at));  // cut by a foreign byte
  int length = static_cast<int>(at + 1);
  int numbers[2];
  int count;
  if (at != parametersEnd || !ParseParameters(in.substr(2, parametersEnd - 2), numbers, count)) {
    return Swallow(length);
  }
  if (final == '~') return TildeKey(length, numbers, count);
  return LetterKey(length, final, LetterModifier(numbers, count));
}

// ESC O parameters final: the cursor keys in application mode, F1 to F4.
DecodedKey DecodeSs3(std::string_view in, bool complete) {
  size_t at = 2;
  while (at < in.size() && IsParameterByte(in[at])) at++;
  if (at == in.size()) return complete ? Swallow(static_cast<int>(at)) : NeedMore();
  unsigned char final = in[at];
  if (!IsFinalByte(final)) return Swallow(static_cast<int>(at));
  int length = static_cast<int>(at + 1);
  int numbers[2];
  int count;
  if (!ParseParameters(in.substr(2, at - 2), numbers, count)) return Swallow(length);
  int modifier = LetterModifier(numbers, count);
  if (modifier == 1 && final == 'R') return Extended(length, kScanF3);
  if (modifier == 1 && final == 'M') return Character(length, kEnter);
  return LetterKey(length, final, modifier);
}

// A string control (DCS, OSC, SOS, PM, APC) up to its ST (ESC \) or BEL. An
// ESC that starts something else ends the string before it.
DecodedKey DecodeStringControl(std::string_view in, bool complete) {
  for (size_t at = 2; at < in.size(); at++) {
    if (in[at] == '\a') return Swallow(static_cast<int>(at + 1));
    if (in[at] != kEsc) continue;
    if (at + 1 == in.size()) break;
    return Swallow(static_cast<int>(in[at + 1] == '\\' ? at + 2 : at));
  }
  return complete ? Swallow(static_cast<int>(in.size())) : NeedMore();
}

// --- Waiting and reading ---

// After a stop and SIGCONT during a key read: the shape and the redraw that
// the read sent go out again, so the field being edited shows as it was.
void DrawAgain() {
  const KeyInput& input = Console.input;
  if (input.redraw.empty()) return;
  if (input.shapeSet) Console.out += ShapeSequence(input.shapeStart, input.shapeEnd);
  Console.out += input.redraw;
  FlushConsoleOutput();
}

// Waits until standard input can be read or `timeoutMs` has passed (-1: no
// limit); true when it can be read (its end included). Ctrl-Break, SIGTERM,
// SIGHUP, SIGQUIT and a continue after a stop are acted on when they come
// before or during the wait: they are blocked from the check to the wait,
// which unblocks them atomically.
bool WaitForInput(int timeoutMs) {
  sigset_t signals = BlockableSignals();
  sigset_t old;
  while (true) {
    sigprocmask(SIG_BLOCK, &signals, &old);
    int ready = -1;
    int error = EINTR;
    if (!SignalArrived()) {
      pollfd input{STDIN_FILENO, POLLIN, 0};
      timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
      ready = ppoll(&input, 1, timeoutMs < 0 ? nullptr : &limit, &old);
      error = errno;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (ready >= 0) return ready > 0;
    if (error != EINTR) return true;  // the read reports what is wrong
    ActOnBreak();
    ActOnSignals();
    if (TakeContinued()) DrawAgain();
  }
}

// Appends what standard input holds now to `bytes`; false at its end or on a
// failed read (a hung-up terminal).
bool ReadAvailable(std::string& bytes) {
  char buffer[256];
  while (true) {
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      bytes.append(buffer, static_cast<size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) {
      ActOnBreak();
      ActOnSignals();
      continue;
    }
    return false;
  }
}

// Waits at most `timeoutMs` (-1: no limit) for more key bytes; false on
// time-out or at the end of input.
bool ReadMoreKeyBytes(int timeoutMs) {
  return WaitForInput(timeoutMs) && ReadAvailable(Console.input.bytes);
}

// Raw input for the time of one key read: no echo, no line editing, no
// signal keys (Ctrl-C is byte 3), no flow control, CR not turned into LF.
// `run` receives the run's own mode, which LeaveKeyMode brings back.
bool EnterKeyMode(termios& run) {
  if (Console.mode != ConsoleMode::kTerminal || !Console.haveTermios) return false;
  if (tcgetattr(STDIN_FILENO, &run) != 0) return false;
  termios raw = run;
  raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  return true;
}

void LeaveKeyMode(const termios& run) { tcsetattr(STDIN_FILENO, TCSANOW, &run); }

// The next key from the terminal that is not swallowed; Enter at the end of
// input.
DecodedKey NextTerminalKey() {
  std::string& bytes = Console.input.bytes;
  while (true) {
    DecodedKey key = DecodeTerminalKey(bytes, false);
    if (key.length == 0) {
      if (ReadMoreKeyBytes(bytes.empty() ? -1 : kSequenceWaitMs)) continue;
      if (bytes.empty()) return Character(0, kEnter);  // the end of input is Enter
      key = DecodeTerminalKey(bytes, true);
    }
    bytes.erase(0, static_cast<size_t>(key.length));
    if (key.count > 0) return key;
  }
}

// The first byte of the next key; a scan code waits in Console.input.
unsigned char ReadTerminalKeyByte() {
  termios run;
  bool keyMode = EnterKeyMode(run);
  // The held redraw goes out only now, in raw mode: a key sent in answer to
  // what the screen shows is always read as a key.
  Console.input.redraw = Console.out;
  ShowConsoleOutput();
  DecodedKey key = NextTerminalKey();
  Console.input.redraw.clear();
  if (keyMode) LeaveKeyMode(run);
  // A terminal has no Ctrl-Break key, and Ctrl-C is what a user presses to
  // leave: raw mode delivers it as byte 3, which becomes the SIGINT that
  // Ctrl-C gives at every other moment. ReadKeyByte then acts on it.
  if (key.count == 1 && key.bytes[0] == kCtrlC) raise(SIGINT);
  if (key.count == 2) Console.input.scanCode = key.bytes[1];
  return key.bytes[0];
}

// The next byte of standard input; LF and the end of input are Enter.
unsigned char ReadPlainKeyByte() {
  ShowConsoleOutput();
  std::string& bytes = Console.input.bytes;
  if (bytes.empty() && !ReadMoreKeyBytes(-1)) return kEnter;
  unsigned char key = bytes.front();
  bytes.erase(0, 1);
  return key == '\n' ? kEnter : key;
}

// The next pushed byte; Enter once they have run out.
unsigned char TakePushedKeyByte() {
  ShowConsoleOutput();
  std::string& bytes = Console.input.bytes;
  if (bytes.empty()) return kEnter;
  unsigned char key = bytes.front();
  bytes.erase(0, 1);
  return key;
}

// Asks for the cursor style and for the device attributes, and waits up to
// kAnswerWaitMs in all: the attributes answer ends the wait. Keys typed
// meanwhile stay for the key reads. Returns the DECSCUSR style, or -1 when
// the terminal did not tell.
int AskCursorStyle() {
  Console.out += "\x1bP$q q\x1b\\\x1b[c";
  FlushConsoleOutput();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  std::string got;
  StyleReply reply = SplitStyleReply(got);
  while (!reply.answered) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitForInput(static_cast<int>(left.count())) || !ReadAvailable(got)) break;
    reply = SplitStyleReply(got);
  }
  Console.input.bytes += reply.keys;
  return reply.style;
}

}  // namespace

DecodedKey DecodeTerminalKey(std::string_view in, bool complete) {
  if (in.empty()) return NeedMore();
  unsigned char first = in[0];
  if (first == 127 || first == 8) return Character(1, kBackspace);
  if (first == 0) return Extended(1, kScanCtrl2);  // NUL: a 0 alone would take the next byte as its scan code
  if (first != kEsc) return Character(1, first);
  if (in.size() == 1) return complete ? Character(1, kEsc) : NeedMore();
  switch (in[1]) {
    case '[': return DecodeCsi(in, complete);   // CSI
    case 'O': return DecodeSs3(in, complete);   // SS3
    case 'P':                                   // DCS
    case ']':                                   // OSC
    case 'X':                                   // SOS
    case '^':                                   // PM
    case '_':                                   // APC
      return DecodeStringControl(in, complete);
    case kEsc: {  // Alt with a key that has a sequence of its own
      DecodedKey rest = DecodeTerminalKey(in.substr(1), complete);
      return rest.length == 0 ? NeedMore() : Swallow(1 + rest.length);
    }
    default:  // Alt with a character key
      return Swallow(2);
  }
}

unsigned char ReadKeyByte() {
  KeyInput& input = Console.input;
  unsigned char key;
  if (input.scanCode >= 0) {
    key = static_cast<unsigned char>(input.scanCode);
    input.scanCode = -1;
  } else if (Console.mode == ConsoleMode::kTerminal) {
    key = ReadTerminalKeyByte();
  } else if (Console.mode == ConsoleMode::kPlain) {
    key = ReadPlainKeyByte();
  } else {
    key = TakePushedKeyByte();
  }
  ActOnBreak();
  ActOnSignals();
  return key;
}

CursorShape GetCursorShape() {
  const KeyInput& input = Console.input;
  CursorShape known = input.shapeSet ? CursorShape{input.shapeStart, input.shapeEnd} : CursorShape{6, 7};
  termios run;
  if (!EnterKeyMode(run)) return known;
  int style = AskCursorStyle();
  LeaveKeyMode(run);
  switch (style) {
    case 0: case 1: case 2:  // blinking or steady block (0: the terminal's default, a block)
    case 5: case 6:          // blinking or steady bar
      return {0, 7};
    case 3: case 4:          // blinking or steady underline
      return {6, 7};
    default:
      return known;
  }
}

void SetCursorShape(uint8_t start, uint8_t end) {
  Console.input.shapeSet = true;
  Console.input.shapeStart = start;
  Console.input.shapeEnd = end;
  if (Console.mode != ConsoleMode::kTerminal) return;
  Console.out += ShapeSequence(start, end);
  FlushConsoleOutput();
}

const char* ShapeSequence(uint8_t start, uint8_t end) {
  // A shape of more than four lines is what the line editor counts as its
  // insert shape.
  return end - start > 3 ? "\x1b[2 q" : "\x1b[4 q";  // DECSCUSR: steady block, steady underline
}

void PushKeys(std::string_view keys) { Console.input.bytes += keys; }
