// How a file's bytes are read: the run's settings of the rules of play and
// the small predicates of each reading's grammar, shared by every player
// (the interpreter's loops, the reference player, the fast core), the clear
// skip and the colour rules. A leaf: it includes nothing of the engine.
#pragma once

#include <cstdint>
#include <string_view>

// --- Settings, chosen once before the first file ---

// A line feed also returns the cursor to column 1 (files written on Unix).
extern bool UnixLines;

// Sets UnixLines. Off unless set.
void SetUnixLines(bool on);

// How the bytes of a file are read: as the PC console read them (the
// default), or as today's art editors and terminals read them.
enum class Reading { kConsole, kModern };
extern Reading FileReading;

// Sets FileReading, before the first file. Console unless set.
void SetReading(Reading reading);

// Under the modern reading, how a character written into the last column
// wraps: chosen for each file (the PC's wrap, or a terminal's for a file
// made for terminals), or one rule for every file.
enum class WrapChoice { kPerFile, kPc, kTerminal };
extern WrapChoice WrapSetting;

// Sets WrapSetting, before the first file. kPerFile unless set.
void SetWrapChoice(WrapChoice choice);

// Under the modern reading, the first bytes of an input that can be read
// only once (standard input) that choose its UTF-8 and, per file, its wrap;
// the rest of it follows those choices.
inline constexpr int64_t kModernLookAhead = 1 << 16;

// The wrap of the file being played under the modern reading: a terminal's
// deferred wrap when set, else the PC's immediate one. Set by the
// interpreter for each file from WrapSetting and the file's bytes.
extern bool TerminalWrap;

// --- The console reading's grammar ---

// The letters that end a sequence under the console reading, and those of
// them whose case in the rules changes nothing on the text page (modes,
// colours, a report). The console's players and the fast core's byte
// classes follow these lists.
inline constexpr char kConsoleFinals[] = "ABCDFHJKhlmnsu";
inline constexpr char kConsoleInertFinals[] = "hlmn";

// Whether `byte` ends an escape sequence under the console reading.
constexpr bool IsEscapeTerminator(unsigned char byte) {
  for (const char* c = kConsoleFinals; *c != 0; c++) {
    if (byte == static_cast<unsigned char>(*c)) return true;
  }
  return false;
}

// --- The modern reading's grammar (ECMA-48) ---
// ESC [ opens a control sequence of parameter and intermediate bytes, in any
// order, up to a final byte; ESC, intermediate bytes, then a byte 0x30 to
// 0x7E is another escape; ESC and a string opener open a string that runs up
// to BEL or ESC backslash. Control bytes act inside an escape, which goes on
// (SUB still ends the file); ESC abandons it; DEL and bytes 0x80 to 0xFF
// abandon it and are printed.

inline constexpr unsigned char kEscapeByte = 0x1b;
inline constexpr unsigned char kBellByte = 0x07;
inline constexpr unsigned char kSubByte = 0x1a;

// The most bytes of a sequence the players collect (the escape's "[" first);
// the rest are read and dropped.
inline constexpr int kCollectedBytes = 255;

// A control byte: it acts in text and inside an escape.
constexpr bool IsControlByte(unsigned char byte) { return byte < 0x20; }
// An intermediate byte (0x20 to 0x2F): a sequence or escape holding one
// changes nothing on the page.
constexpr bool IsIntermediateByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2f; }
// A parameter byte (0x30 to 0x3F): digits, ";", ":" and the private markers.
constexpr bool IsParameterByte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3f; }
// A byte that ends a control sequence (0x40 to 0x7E).
constexpr bool IsFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }
// DEL or a high byte: it abandons an escape and is printed.
constexpr bool AbandonsEscape(unsigned char byte) { return byte >= 0x7f; }
// A private marker that starts a sequence's parameters (< = > ?): the
// sequence changes nothing on the page.
constexpr bool IsPrivateMarker(unsigned char byte) { return byte >= '<' && byte <= '?'; }

// Whether `byte`, right after ESC, opens a string under the modern reading
// (ESC ] P X ^ _), which runs up to BEL or ESC backslash.
constexpr bool OpensString(unsigned char byte) {
  return byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_';
}

// --- Counts ---

// The count named by an escape parameter text: blanks skipped, one sign, then
// decimal digits modulo 65536; no digits give 0, and so does a negative
// number (text starting with "-") other than 0.
uint16_t ParseCount(std::string_view text);

// ParseCount of the `length` bytes at `text`, with plain arguments for the
// builds of the fast core (core_loop.h).
uint16_t ParseCountOf(const unsigned char* text, int64_t length);
