// Keys and the text cursor's shape: the input side of the console.
//
// Keys reach the program as PC key bytes: a character key gives its code
// (Ctrl-C gives 3), an extended key gives 0 and then its PC scan code. Where
// they come from depends on the console's mode:
//   terminal: the terminal's key sequences, decoded by DecodeTerminalKey, read
//             in raw mode (no echo, no line editing, no signal keys); a typed
//             Ctrl-C is Ctrl-Break, the key a terminal lacks;
//   plain:    the bytes of standard input as they are; LF is Enter, and the
//             end of input is Enter;
//   memory:   the bytes given to PushKeys; when they run out, Enter.
#pragma once

#include <cstdint>
#include <string_view>

// PC scan codes of the extended keys that the terminal's sequences name.
inline constexpr unsigned char kScanCtrl2 = 0x03;  // a typed NUL (Ctrl-Space, Ctrl-@)
inline constexpr unsigned char kScanF3 = 0x3D;
inline constexpr unsigned char kScanHome = 0x47;
inline constexpr unsigned char kScanLeft = 0x4B;
inline constexpr unsigned char kScanRight = 0x4D;
inline constexpr unsigned char kScanEnd = 0x4F;
inline constexpr unsigned char kScanIns = 0x52;
inline constexpr unsigned char kScanDel = 0x53;
inline constexpr unsigned char kScanCtrlLeft = 0x73;
inline constexpr unsigned char kScanCtrlRight = 0x74;
inline constexpr unsigned char kScanCtrlEnd = 0x75;
inline constexpr unsigned char kScanCtrlHome = 0x77;

// Waits for a key and yields one byte of it, echoing nothing: a character
// key's code, or 0 for an extended key, whose scan code the next call yields
// without waiting. Acts on Ctrl-Break (in terminal mode a typed Ctrl-C too),
// SIGTERM, SIGHUP and SIGQUIT that arrive before or while it waits; continued after a stop while it waits, it
// draws again what it last drew (the field being edited) and goes on waiting.
unsigned char ReadKeyByte();

// The text cursor's start and end scan line; the program counts a shape as
// the insert shape when end - start is more than 3.
struct CursorShape {
  uint8_t start;
  uint8_t end;
};

// Terminal mode asks the terminal (DECRQSS): a block or bar cursor gives
// lines 0 to 7, an underline 6 to 7. When the terminal does not tell, and in
// the other modes: the shape last set in this run, else 6 to 7.
CursorShape GetCursorShape();

// Records the shape; terminal mode shows it (DECSCUSR): the insert shape as a
// steady block, any other as a steady underline.
void SetCursorShape(uint8_t start, uint8_t end);

// Memory console: `keys` (PC key bytes) are read after those already queued.
void PushKeys(std::string_view keys);

// One key decoded from the front of the bytes a terminal sent.
struct DecodedKey {
  int length;             // bytes of the input it covers; 0: not complete yet
  int count;              // key bytes it gives: 0 (swallowed), 1 or 2
  unsigned char bytes[2];  // a character code, or 0 and a scan code
};

// Decodes the first key of `input`: Enter 13, Backspace (127 or 8) 8, ESC
// alone 27, NUL as the PC's Ctrl-2 (0 and scan code 3), the xterm and tmux
// forms (CSI, SS3, "~" and ";5") of Left, Right, Home, End, Ins, Del, F3 and
// Ctrl-Left, Ctrl-Right, Ctrl-Home, Ctrl-End as 0 and the scan code; every
// other byte is itself, and every other sequence (string controls such as
// DECRQSS answers included) is swallowed whole.
// While `complete` is false more bytes may follow, and an input that could
// still grow into a longer sequence gives length 0; once it is true (nothing
// came within the wait), the input is taken as it stands: a lone ESC is Esc,
// a cut sequence is swallowed. An empty input gives length 0.
DecodedKey DecodeTerminalKey(std::string_view input, bool complete);
