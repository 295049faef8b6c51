// The interpreter follows the PC console driver's subset of ANSI escapes.
//
// Obeyed: CUU A, CUD B, CUF C, CUB D (a count of 0 moves nothing), F and H
// (cursor home / position), J (erase page; sets the form-feed flag), K (erase
// to column 80), s and u (save and restore the position). Ignored: h, l, m,
// n, so colours and modes never reach the text. Any other letter, and every
// other byte after the escape byte, is part of the sequence: ESC, CR, LF and
// FF included, none of them acting.
//
// Where it differs from a literal console driver:
// - the sequence is any bytes up to a terminator; there is no "[" check, the
//   first collected byte is simply dropped before the parameters are read;
// - only the first 255 collected bytes count; the rest are read and dropped;
// - an unfinished sequence at the end of the input is dropped;
// - H without ";" puts the cursor in column 1, H clamps its row to the page and
//   a column of 0 to 1 (columns above 80 are places in the row), a negative
//   count counts as 0, and F with parameters changes nothing.

#include "engine/interpreter.h"

#include <algorithm>
#include <array>

#include "engine/clear_skip.h"
#include "engine/fast_core.h"
#include "engine/page.h"

namespace {

constexpr std::string_view kTerminators = kSequenceFinals;

constexpr std::array<bool, 256> MakeTable(std::string_view members) {
  std::array<bool, 256> table{};
  for (char c : members) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr std::array<bool, 256> kIsTerminator = MakeTable(kTerminators);

// What the fast core relies on: a terminator is never LF, FF, CR or ESC, so
// that an escape byte always leaves the interpreter inside a sequence and a
// terminator always outside (its carry rule, core_loop.h); and every ignored
// letter is a terminator.
static_assert(!kIsTerminator['\n'] && !kIsTerminator['\f'] && !kIsTerminator['\r'] && !kIsTerminator[0x1b],
              "no control ends a sequence");
static_assert(std::string_view(kIgnoredFinals).find_first_not_of(kTerminators) == std::string_view::npos,
              "every ignored letter ends a sequence");

// State of one file's play, kept across input blocks.
struct PlayState {
  bool inSequence;     // an escape byte was read and no terminator yet
  ShortText collected;  // the sequence's bytes so far, at most 255
};

// The one place where the interpreter writes the cursor: the row stays on the
// page and the column at 1 or more.
void PlaceCursor(int64_t column, int64_t row) {
  PageBuffer.Cursor.row = static_cast<uint16_t>(std::clamp<int64_t>(row, 1, PageHeight));
  PageBuffer.Cursor.column = static_cast<uint16_t>(std::clamp<int64_t>(column, 1, 65535));
}

// Collects sequence bytes from `bytes` up to a terminator, which it carries
// out. Returns how many bytes it used.
int64_t ContinueSequence(PlayState& state, const unsigned char* bytes, int64_t count) {
  int64_t end = 0;
  while (end < count && !kIsTerminator[bytes[end]]) end++;
  Join(state.collected,
       std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end)));
  if (end == count) return count;
  ApplyEscape(bytes[end], state.collected);
  state.inSequence = false;
  return end + 1;
}

void CarryOut(unsigned char final, std::string_view collected);

// Input blocks are large so that the host is called rarely; the fast core
// may read 64 bytes past a block's end.
constexpr int64_t kBlockSize = 1 << 16;
unsigned char InputBlock[kBlockSize + 64];

// Plays one block whose bytes are followed by 64 readable ones. A sequence
// that ends within the block is carried out straight from the block's bytes,
// and only one cut by the block's end is collected into the play state.
void PlayBlock(PlayState& state, const unsigned char* bytes, int64_t count) {
  int64_t at = state.inSequence ? ContinueSequence(state, bytes, count) : 0;
  if (state.inSequence) return;
  int64_t opener = at + PlayCore(bytes + at, count - at);
  if (opener == count) return;
  state.inSequence = true;
  state.collected.length = 0;
  Join(state.collected, std::string_view(reinterpret_cast<const char*>(bytes + opener + 1),
                                         static_cast<size_t>(count - opener - 1)));
}

// How far A, B, C and D move: one place without parameters.
int64_t MoveCount(std::string_view p) { return p.empty() ? 1 : ParseCount(p); }

}  // namespace

bool UnixLines = false;

void SetUnixLines(bool on) { UnixLines = on; }

Reading FileReading = Reading::kConsole;

void SetReading(Reading reading) { FileReading = reading; }

bool IsEscapeTerminator(unsigned char byte) { return kIsTerminator[byte]; }

uint16_t ParseCount(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') at++;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) at++;
  uint16_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; at++) {
    value = static_cast<uint16_t>(value * 10 + (text[at] - '0'));
  }
  return negative ? 0 : value;
}

void ApplyEscape(unsigned char final, const ShortText& collected) { CarryOut(final, View(collected)); }

void CarryOutSequence(unsigned char final, const unsigned char* collected, int64_t length) {
  CarryOut(final, std::string_view(reinterpret_cast<const char*>(collected), static_cast<size_t>(length)));
}

uint16_t CountOf(const unsigned char* text, int64_t length) {
  return ParseCount(std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
}

namespace {

// ApplyEscape on collected bytes wherever they are (at most 255 of them).
void CarryOut(unsigned char final, std::string_view collected) {
  std::string_view p = collected;
  p.remove_prefix(std::min<size_t>(1, p.size()));
  int64_t column = PageBuffer.Cursor.column;
  int64_t row = PageBuffer.Cursor.row;
  switch (final) {
    case 'A':  // CUU: cursor up, stopping at row 1
      if (int64_t count = MoveCount(p); count > 0) PlaceCursor(column, std::max<int64_t>(row - count, 1));
      break;
    case 'B':  // CUD: cursor down, stopping at the bottom row
      if (int64_t count = MoveCount(p); count > 0) PlaceCursor(column, std::min<int64_t>(row + count, PageHeight));
      break;
    case 'C':  // CUF: cursor right, stopping at column 80
      if (int64_t count = MoveCount(p); count > 0 && (!p.empty() || column < kPageColumns)) {
        PlaceCursor(std::min<int64_t>(column + count, kPageColumns), row);
      }
      break;
    case 'D':  // CUB: cursor left, stopping at column 1
      if (int64_t count = MoveCount(p); count > 0) PlaceCursor(std::max<int64_t>(column - count, 1), row);
      break;
    case 'F':  // cursor home; with parameters nothing
      if (p.empty()) HomeCursor();
      break;
    case 'H': {  // CUP: row;column, both clamped onto the page
      if (p.empty()) {
        HomeCursor();
        break;
      }
      size_t separator = p.find(';');
      int64_t newColumn = separator == std::string_view::npos ? 1 : ParseCount(p.substr(separator + 1));
      PlaceCursor(newColumn, ParseCount(p));
      break;
    }
    case 'J':  // ED: every form clears the whole page and sets the flag
      ClearPage();
      HomeCursor();
      PageBuffer.ClearSeen = true;
      break;
    case 'K': {  // EL: blank from the cursor to column 80; the cursor stays
      ShortText& line = PageRow(PageBuffer.Cursor.row);
      int64_t last = std::min<int64_t>(kPageColumns, line.length);
      for (int64_t c = column; c <= last; c++) line.bytes[c - 1] = ' ';
      break;
    }
    case 's':  // SCP: save the position for this and later files
      SaveCursor(PageBuffer.Cursor.column, PageBuffer.Cursor.row);
      break;
    case 'u':  // RCP: restore it
      RestoreCursor();
      break;
    default:  // h, l, m, n: modes and colours, nothing on the page
      break;
  }
}

}  // namespace

namespace {

void PlayBlockOf(void* state, const unsigned char* bytes, int64_t count) {
  PlayBlock(*static_cast<PlayState*>(state), bytes, count);
}

}  // namespace

void AnsiInterpreter(ByteSource input, int64_t size) {
  ClearPage();
  HomeCursor();
  PlayState state{};
  if (input.readAt != nullptr) {
    PlayFromLastClear(input, size, InputBlock, kBlockSize, {PlayBlockOf, &state});
    return;
  }
  int64_t remaining = size;
  while (remaining > 0) {
    int64_t got = input.read(input.context, InputBlock, std::min(remaining, kBlockSize));
    if (got <= 0) break;  // the file is shorter than its entry said
    PlayBlock(state, InputBlock, got);
    remaining -= got;
  }
}
