// The interpreter plays a file under one of two readings, both acting
// through the one set of rules in rules.h.
//
// The console reading follows the PC console driver's subset of ANSI
// escapes. Obeyed: CUU A, CUD B, CUF C, CUB D (a count of 0 moves nothing),
// F and H (cursor home / position), J (erase page; sets the form-feed flag),
// K (erase to the last column), s and u (save and restore the position).
// Ignored: h, l, m, n, so colours and modes never reach the text. Any other
// letter, and every other byte after the escape byte, is part of the
// sequence: ESC, CR, LF and FF included, none of them acting. Where it
// differs from a literal console driver:
// - the sequence is any bytes up to a terminator; there is no "[" check, the
//   first collected byte is simply dropped before the parameters are read;
// - only the first 255 collected bytes count; the rest are read and dropped;
// - an unfinished sequence at the end of the input is dropped;
// - H without ";" puts the cursor in column 1, H clamps its row to the page and
//   a column of 0 to 1 (columns beyond the last are places in the row), a
//   negative count counts as 0, and F with parameters changes nothing.
//
// With the colour page kept (attribute_page.h), the rules also take every
// sequence's colours: the fast core visits the inert finals too and paints
// the cells of the text it puts; before the file's last clear only the
// colours are taken.
//
// The modern reading follows today's terminals (ECMA-48): ESC [ opens a
// control sequence of parameter and intermediate bytes (0x20 to 0x3F, in any
// order) up to a final byte 0x40 to 0x7E; a control byte inside it acts and
// the sequence goes on, an ESC abandons it and opens the next escape, DEL and
// bytes 0x80 to 0xFF abandon it and are printed. Other escapes: ESC, bytes
// 0x20 to 0x2F, then a final 0x30 to 0x7E (ESC 7 and ESC 8 save and restore
// the cursor); ESC ] P X ^ _ open a string that runs up to BEL or ESC \ and
// prints nothing. BS, TAB, LF and CR act, SUB ends the file, every other
// byte is printed. Where it differs from a terminal:
// - a sequence with an intermediate byte or a private marker (< = > ?)
//   first changes nothing on the page, as do all finals but A to H, J, K, d,
//   f, s and u;
// - a string ends only at BEL or at ESC directly followed by "\"; SUB and
//   ESC inside it are part of it;
// - counts are read as the console reading reads them (ParseCount), a
//   missing or zero count is 1, and only the first 255 bytes of a sequence
//   count (the 254 after "[").

#include "engine/interpreter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string.h>

#include "engine/attribute_page.h"
#include "engine/clear_skip.h"
#include "engine/fast_core.h"
#include "engine/page.h"
#include "engine/rules.h"
#include "engine/utf8.h"

namespace {

constexpr std::array<bool, 256> MakeTable(std::string_view members) {
  std::array<bool, 256> table{};
  for (char c : members) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr std::array<bool, 256> kIsTerminator = MakeTable(kConsoleFinals);
constexpr std::array<bool, 256> kIsModernActing = MakeTable(kModernActingFinals);

// What the fast core relies on: a terminator is never LF, FF, CR or ESC, so
// that an escape byte always leaves the interpreter inside a sequence and a
// terminator always outside (its carry rule, core_loop.h); and every inert
// letter is a terminator.
static_assert(!kIsTerminator['\n'] && !kIsTerminator['\f'] && !kIsTerminator['\r'] && !kIsTerminator[0x1b],
              "no control ends a sequence");
static_assert(std::string_view(kConsoleInertFinals).find_first_not_of(kConsoleFinals) == std::string_view::npos,
              "every inert letter ends a sequence");

constexpr unsigned char kEscape = kEscapeByte;

// Where the modern reading stands between two bytes.
enum class Scan {
  kText,
  kEscape,    // after ESC (and maybe intermediate bytes)
  kSequence,  // after ESC [
  kString,    // after ESC ] P X ^ or _, up to BEL or ESC backslash
};

// State of one file's play, kept across input blocks.
struct PlayState {
  bool inSequence;      // console reading: an escape byte was read and no terminator yet
  ShortText collected;  // the sequence's bytes so far, at most 255
  Scan scan;            // modern reading: where the bytes stand
  bool intermediate;    // modern reading: the escape or sequence held a byte 0x20 to 0x2F
  bool stringEscape;    // modern reading, in a string: the last byte was ESC
  bool ended;           // modern reading: a SUB ended the file
};

// Carries out the sequence collected in `state`, ended by `final`.
void FinishSequence(const PlayState& state, unsigned char final) {
  unsigned char room[ShortText::kCapacity + 4];
  Cursor cursor = Reload();
  ApplyEscape(cursor, final, CollectedParameters(state.collected, room, state.intermediate), FileReading);
  Spill(cursor);
}

// --- The console reading ---

// Collects sequence bytes from `bytes` up to a terminator, which it carries
// out. Returns how many bytes it used.
int64_t ContinueSequence(PlayState& state, const unsigned char* bytes, int64_t count) {
  int64_t end = 0;
  while (end < count && !kIsTerminator[bytes[end]]) end++;
  Join(state.collected,
       std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end)));
  if (end == count) return count;
  FinishSequence(state, bytes[end]);
  state.inSequence = false;
  return end + 1;
}

// Plays one block whose bytes are followed by 64 readable ones. A sequence
// that ends within the block is carried out straight from the block's bytes
// by the fast core, and only one cut by the block's end is collected into
// the play state.
void PlayConsole(PlayState& state, const unsigned char* bytes, int64_t count) {
  int64_t at = state.inSequence ? ContinueSequence(state, bytes, count) : 0;
  if (state.inSequence) return;
  int64_t opener = at + PlayCore(bytes + at, count - at, Reading::kConsole);
  if (opener == count) return;
  state.inSequence = true;
  state.collected.length = 0;
  Join(state.collected, std::string_view(reinterpret_cast<const char*>(bytes + opener + 1),
                                         static_cast<size_t>(count - opener - 1)));
}

// The eight bytes at `bytes`, the first in the lowest bits.
uint64_t EightBytes(const unsigned char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

constexpr uint64_t kEachByte = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// Where the sequence whose bytes after the escape byte start at `at` ends:
// its terminator, or `count`. Terminators are letters, so words with no byte
// of 0x40 or more (digits and ";", the common parameters) are passed over
// eight bytes at a time.
int64_t SequenceEnd(const unsigned char* bytes, int64_t at, int64_t count) {
  static_assert(std::string_view(kConsoleFinals).find_first_of("0123456789:;<=>?") == std::string_view::npos);
  while (at < count) {
    uint64_t word = EightBytes(bytes + at);
    uint64_t letters = (word | ((word & ~kHighBits) + kEachByte * 0x40)) & kHighBits;  // bytes 0x40 to 0xFF
    if (letters == 0) {
      at += 8;
      continue;
    }
    at += std::countr_zero(letters) / 8;
    if (at >= count || kIsTerminator[bytes[at]]) return std::min(at, count);
    at++;
  }
  return count;
}

// The escape byte and the terminators: where a walk back from a byte stops.
constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> stops = kIsTerminator;
  stops[kEscape] = true;
  return stops;
}();

// Where the sequence that ends at `final`, or that holds the byte at `final`,
// begins: the first escape byte after the last terminator before it, which
// lies at `from` or after it, `from` being outside a sequence; -1 when the
// byte lies outside a sequence. A byte lies inside one exactly when, walking
// back from it, an escape byte comes before any terminator.
int64_t SequenceStartBefore(const unsigned char* bytes, int64_t from, int64_t final) {
  int64_t stop = final - 1;
  while (stop >= from && !kStops[bytes[stop]]) stop--;
  if (stop < from || bytes[stop] != kEscape) return -1;
  int64_t start = stop;
  for (int64_t at = stop - 1; at >= from && !kIsTerminator[bytes[at]]; at--) {
    if (bytes[at] == kEscape) start = at;
  }
  return start;
}

// The parameters of the sequence from the escape byte at `start` to `final`,
// as the players give them to the rules (Length keeps the first 254).
std::string_view ParametersOf(const unsigned char* bytes, int64_t start, int64_t final) {
  Parameters p{bytes + start + 2, bytes + final, false};
  return {reinterpret_cast<const char*>(p.text), static_cast<size_t>(Length(p))};
}

// The first place from `at` before `limit` where "?33" begins, or `limit`;
// the bytes up to 2 past `limit` are readable. Every iCE switch holds those
// three bytes, and art holds "?3" rarely (nearly only in "?33"), so the
// search is for that pair, 64 bytes a step.
int64_t FindIceDigits(const unsigned char* bytes, int64_t at, int64_t limit) {
  for (;; at++) {
    at = FindPair(bytes, at, limit, '?', '3');
    if (at >= limit || bytes[at + 2] == '3') return at;
  }
}

// The colours of the sequences that end from `from` to before `end` (which
// begins outside a sequence): the changes of their `m` composed from the
// last one back, until one leaves no bit of the byte before it (a reset),
// then applied to the current attribute. So the bytes before the last reset
// are never looked at.
void TakeLastColours(const unsigned char* bytes, int64_t from, int64_t end) {
  ByteChange change = kNoChange;
  for (int64_t before = end; change.keep != 0 && before > from;) {
    const void* found = memrchr(bytes + from, 'm', static_cast<size_t>(before - from));
    if (found == nullptr) break;
    int64_t final = static_cast<const unsigned char*>(found) - bytes;
    int64_t start = SequenceStartBefore(bytes, from, final);
    if (start < 0) {  // an m in text
      before = final;
      continue;
    }
    change = Then(ConsoleAttributeChange(ParametersOf(bytes, start, final)), change);
    before = start;
  }
  AttributeBuffer.current.attribute = ApplyChange(change, AttributeBuffer.current.attribute);
}

// The iCE switch of the sequences that end from `from` to before `end`
// (which begins outside a sequence, and whose last byte ends one unless it
// is empty): the last ESC[?33h or ESC[?33l among them, if any. Each holds
// "?33" before its final (or, in a sequence longer than its collected text,
// before the end of that text), so only sequences holding it are read.
void TakeLastIceSwitch(const unsigned char* bytes, int64_t from, int64_t end) {
  int ice = -1;
  for (int64_t at = from;;) {
    int64_t digits = FindIceDigits(bytes, at, end - 3);
    if (digits >= end - 3) break;
    int64_t start = SequenceStartBefore(bytes, at, digits);
    if (start < 0) {  // in text; the bytes after it too, up to the next stop
      at = digits + 1;
      continue;
    }
    int64_t final = SequenceEnd(bytes, digits + 3, end);
    if (int value = IceSwitchOf(bytes[final], ParametersOf(bytes, start, final)); value >= 0) ice = value;
    at = final + 1;
  }
  if (ice >= 0) AttributeBuffer.iceSwitch = ice == 1;
}

// The console reading's colours alone, for bytes before a file's last clear
// on a page that keeps its colours: the current attribute and the iCE
// switch as playing the bytes would leave them, nothing else acting. A
// sequence cut by the end of the bytes is collected, and carried out when
// its terminator comes; of the rest only the last sequences' colours and
// those holding an iCE switch are read.
void TakeConsoleColours(PlayState& state, const unsigned char* bytes, int64_t count) {
  int64_t at = 0;
  if (state.inSequence) {
    int64_t final = SequenceEnd(bytes, 0, count);
    Join(state.collected, std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(final)));
    if (final == count) return;
    unsigned char room[ShortText::kCapacity + 4];
    TakeColours(bytes[final], CollectedParameters(state.collected, room, false));
    state.inSequence = false;
    at = final + 1;
  }
  // Every sequence that ends here ends at or before the last terminator;
  // one begun after it is collected.
  int64_t last = count - 1;
  while (last >= at && !kIsTerminator[bytes[last]]) last--;
  TakeLastColours(bytes, at, last + 1);
  TakeLastIceSwitch(bytes, at, last + 1);
  const void* escape = std::memchr(bytes + last + 1, kEscape, static_cast<size_t>(count - last - 1));
  if (escape == nullptr) return;
  int64_t opener = static_cast<const unsigned char*>(escape) - bytes;
  state.inSequence = true;
  state.collected.length = 0;
  Join(state.collected, std::string_view(reinterpret_cast<const char*>(bytes + opener + 1),
                                         static_cast<size_t>(count - opener - 1)));
}

// --- The modern reading ---

// Acts on a control byte read in text or inside an escape.
void Control(PlayState& state, unsigned char byte) {
  Cursor cursor = Reload();
  ControlEffect effect = ApplyControl(cursor, byte, Reading::kModern);
  Spill(cursor);
  if (effect == ControlEffect::kGlyph) PutChar(byte);
  if (effect == ControlEffect::kEndOfFile) state.ended = true;
}

// Plays one block, whose bytes are followed by 64 readable ones: with the
// fast core where it can, else a run of printed bytes at a time, a sequence
// of parameter bytes and a final within the block at once, everything else
// byte by byte.
void PlayModern(PlayState& state, const unsigned char* bytes, int64_t count) {
  // The look for a line end after a character written into the last column
  // at the end of the block before goes on first; each print below that
  // writes into the last column starts it again from the next byte.
  const unsigned char* end = bytes + count;
  if (PageBuffer.lineEndWatch != LineEndWatchState::kIdle) LineEndWatch(bytes, end);
  int64_t coreFrom = 0;  // where the fast core may take over again
  for (int64_t at = 0; at < count && !state.ended;) {
    if (state.scan == Scan::kText && at >= coreFrom && !ColourPage) {
      // The fast core plays what it can (it passes over colours, so not on
      // a page that keeps them); from where it stops, this loop plays on for
      // at least a window.
      at += PlayCore(bytes + at, count - at, Reading::kModern);
      coreFrom = at + 64;
      continue;
    }
    unsigned char byte = bytes[at];
    if (state.scan == Scan::kString) {  // nothing inside a string acts
      if (byte == kBellByte || (state.stringEscape && byte == '\\')) state.scan = Scan::kText;
      state.stringEscape = byte == kEscape;
      at++;
      continue;
    }
    if (state.scan == Scan::kText && !IsControlByte(byte)) {
      int64_t run = at + 1;
      while (run < count && !IsControlByte(bytes[run])) run++;
      PutRun(bytes + at, run - at);
      at = run;
      if (PageBuffer.lineEndWatch != LineEndWatchState::kIdle) LineEndWatch(bytes + at, end);
      continue;
    }
    if (state.scan == Scan::kText && byte == kEscape && at + 1 < count && bytes[at + 1] == '[') {
      // The common sequence, parameter bytes and a final all in the block:
      // carried out straight from the block's bytes.
      int64_t final = at + 2;
      while (final < count && IsParameterByte(bytes[final])) final++;
      if (final < count && IsFinalByte(bytes[final])) {
        Parameters parameters{bytes + at + 2, bytes + final, false};
        if (kIsModernActing[bytes[final]]) {
          Cursor cursor = Reload();
          ApplyEscape(cursor, bytes[final], parameters, Reading::kModern);
          Spill(cursor);
        } else if (ColourPage) {
          TakeColours(bytes[final], parameters);  // the colours alone: the cursor stays where it is
        }
        at = final + 1;
        continue;
      }
    }
    at++;
    if (byte == kEscape) {  // opens an escape, abandoning one under way
      state.scan = Scan::kEscape;
      state.intermediate = false;
      continue;
    }
    if (IsControlByte(byte)) {
      Control(state, byte);
      if (PageBuffer.lineEndWatch != LineEndWatchState::kIdle) LineEndWatch(bytes + at, end);
      continue;
    }
    if (AbandonsEscape(byte)) {  // DEL and high bytes abandon the escape and are printed
      state.scan = Scan::kText;
      PutChar(byte);
      if (PageBuffer.lineEndWatch != LineEndWatchState::kIdle) LineEndWatch(bytes + at, end);
      continue;
    }
    if (state.scan == Scan::kEscape) {
      if (IsIntermediateByte(byte)) {
        state.intermediate = true;
        continue;
      }
      state.scan = Scan::kText;
      if (!state.intermediate && byte == '[') {
        state.scan = Scan::kSequence;
        state.collected.bytes[0] = '[';
        state.collected.length = 1;
      } else if (!state.intermediate && OpensString(byte)) {
        state.scan = Scan::kString;
        state.stringEscape = false;
      } else {
        Cursor cursor = Reload();
        ApplyOtherEscape(cursor, byte, state.intermediate, Reading::kModern);
        Spill(cursor);
      }
      continue;
    }
    if (IsIntermediateByte(byte) || IsParameterByte(byte)) {  // a byte of the sequence
      state.intermediate |= IsIntermediateByte(byte);
      if (state.collected.length < kCollectedBytes) state.collected.bytes[state.collected.length++] = byte;
      continue;
    }
    state.scan = Scan::kText;
    FinishSequence(state, byte);
  }
}

// A multi-byte character of UTF-8 art whose byte lies below 0x7F
// (DecodeUtf8): printed like a byte 0x80 to 0xFF, so a string keeps it and
// it abandons any other escape, but `byte` is what it places.
void PlayLiteral(PlayState& state, unsigned char byte) {
  if (state.ended) return;
  if (state.scan == Scan::kString) {
    state.stringEscape = false;
    return;
  }
  state.scan = Scan::kText;
  PutChar(byte);
}

// Input blocks are large so that the host is called rarely, yet small
// enough to stay in the processor's second-level cache; the fast core may
// read 64 bytes past a block's end.
constexpr int64_t kBlockSize = kInputBlockSize;
unsigned char InputBlock[kBlockSize + 64];

void PlayBlock(PlayState& state, const unsigned char* bytes, int64_t count) {
  if (FileReading == Reading::kModern) {
    PlayModern(state, bytes, count);
  } else {
    PlayConsole(state, bytes, count);
  }
}

void PlayBlockOf(void* state, const unsigned char* bytes, int64_t count) {
  PlayBlock(*static_cast<PlayState*>(state), bytes, count);
}

void TakeConsoleColoursOf(void* state, const unsigned char* bytes, int64_t count) {
  TakeConsoleColours(*static_cast<PlayState*>(state), bytes, count);
}

// Modern reading, for the file being played: it is UTF-8 art (utf8.h).
bool DecodesUtf8 = false;

// The raw bytes of UTF-8 art, before they are decoded into InputBlock; a
// character cut by a read waits at the start for the rest.
unsigned char RawBlock[kBlockSize];

// Plays `size` bytes of the UTF-8 art `input` (fewer if it ends first),
// decoded, in order from its start.
void PlayDecoded(PlayState& state, ByteSource input, int64_t size) {
  int64_t held = 0;  // raw bytes not decoded yet
  int64_t remaining = size;
  bool end = false;  // nothing more to read
  while (!state.ended) {
    if (!end) {
      int64_t got = input.read(input.context, RawBlock + held, std::min(remaining, kBlockSize - held));
      if (got > 0) {
        held += got;
        remaining -= got;
      }
      end = got <= 0 || remaining == 0;
    }
    int64_t used = 0;
    while (used < held && !state.ended) {
      Utf8Step step = DecodeUtf8(RawBlock + used, held - used, end, InputBlock);
      if (step.used == 0) break;  // a character cut by the read
      used += step.used;
      if (step.decoded > 0) PlayBlock(state, InputBlock, step.decoded);
      if (step.literal >= 0) PlayLiteral(state, static_cast<unsigned char>(step.literal));
    }
    std::memmove(RawBlock, RawBlock + used, static_cast<size_t>(held - used));
    held -= used;
    if (end) break;
  }
}

// Whether the `size` bytes of `input` (which has readAt) are UTF-8 art. The
// look stops at the first byte that is not valid UTF-8, so that art in code
// page 437 costs the bytes up to its first high one.
bool IsUtf8File(ByteSource input, int64_t size) {
  Utf8Check check;
  for (int64_t at = 0; at < size && !check.invalid;) {
    int64_t got = input.readAt(input.context, at, InputBlock, std::min(size - at, kBlockSize));
    if (got <= 0) break;
    CheckUtf8(check, InputBlock, got);
    at += got;
  }
  return IsUtf8Art(check, false);
}

// Plays `size` bytes of `input` (fewer if it ends first) onto a fresh page,
// with the wrap TerminalWrap names.
void PlayOnce(ByteSource input, int64_t size) {
  // Colours start afresh with every file, grey on black.
  if (ColourPage) ResetAttributes();
  ClearPage();
  HomeCursor();
  PlayState state{};
  if (FileReading == Reading::kModern) {
    // Every file afresh: nothing of an earlier file reaches this one.
    SaveCursor(1, 1);
    PageBuffer.ClearSeen = false;
  }
  if (FileReading == Reading::kModern && DecodesUtf8) {
    // Played whole: the skip finds the last clear in the file's own bytes.
    PlayDecoded(state, input, size);
    return;
  }
  // A colour page needs the colours of every sequence before the last clear
  // and the iCE switch of the whole file: under the console reading they
  // are taken from the bytes the skip only reads; under the modern reading
  // (whose colours follow its grammar of strings and escapes) a colour
  // page is played whole.
  if (input.readAt != nullptr && (!ColourPage || FileReading == Reading::kConsole)) {
    BlockPlayer player{PlayBlockOf, &state, ColourPage ? TakeConsoleColoursOf : nullptr};
    PlayFromLastClear(input, size, InputBlock, kBlockSize, player, FileReading);
    return;
  }
  int64_t remaining = size;
  while (remaining > 0 && !state.ended) {
    int64_t got = input.read(input.context, InputBlock, std::min(remaining, kBlockSize));
    if (got <= 0) break;  // the file is shorter than its entry said
    PlayBlock(state, InputBlock, got);
    remaining -= got;
  }
}

// An input read again from its start, through its readAt.
struct Rewound {
  ByteSource input;
  int64_t offset;  // where the next read begins
};

int64_t ReadRewound(void* context, unsigned char* buffer, int64_t capacity) {
  Rewound& rewound = *static_cast<Rewound*>(context);
  int64_t got = rewound.input.readAt(rewound.input.context, rewound.offset, buffer, capacity);
  if (got > 0) rewound.offset += got;
  return got;
}

int64_t ReadRewoundAt(void* context, int64_t offset, unsigned char* buffer, int64_t capacity) {
  Rewound& rewound = *static_cast<Rewound*>(context);
  return rewound.input.readAt(rewound.input.context, offset, buffer, capacity);
}

// An input that can be read only once (standard input): its first bytes,
// held, then the rest of it.
struct HeldStart {
  ByteSource input;
  const unsigned char* held;
  int64_t count;  // bytes held
  int64_t taken;  // of them given out
};

int64_t ReadHeldStart(void* context, unsigned char* buffer, int64_t capacity) {
  HeldStart& start = *static_cast<HeldStart*>(context);
  if (start.taken < start.count) {
    int64_t got = std::min(capacity, start.count - start.taken);
    std::memcpy(buffer, start.held + start.taken, static_cast<size_t>(got));
    start.taken += got;
    return got;
  }
  return start.input.read == nullptr ? 0 : start.input.read(start.input.context, buffer, capacity);
}

constexpr int64_t kLookAhead = kModernLookAhead;
unsigned char LookAheadBlock[kLookAhead];

}  // namespace

void AnsiInterpreter(ByteSource input, int64_t size) {
  TerminalWrap = WrapSetting == WrapChoice::kTerminal;
  DecodesUtf8 = false;
  if (FileReading != Reading::kModern) {
    PlayOnce(input, size);
    return;
  }
  const bool choosesWrap = WrapSetting == WrapChoice::kPerFile;
  if (input.readAt != nullptr) {
    DecodesUtf8 = IsUtf8File(input, size);
    // Played with the PC's wrap, counting; a file made for terminals is
    // played again with theirs.
    PlayOnce(input, size);
    if (!choosesWrap || !MadeForTerminals()) return;
    TerminalWrap = true;
    Rewound again{input, 0};
    PlayOnce({ReadRewound, &again, ReadRewoundAt}, size);
    return;
  }
  // Read once: UTF-8 and the wrap are chosen from the first bytes, held,
  // and the rest follows those choices.
  int64_t held = Fill(input, LookAheadBlock, std::min(size, kLookAhead));
  const bool whole = held < kLookAhead || held == size;  // nothing more to read
  Utf8Check check;
  CheckUtf8(check, LookAheadBlock, held);
  DecodesUtf8 = IsUtf8Art(check, !whole);
  if (choosesWrap) {
    HeldStart first{{}, LookAheadBlock, held, 0};
    PlayOnce({ReadHeldStart, &first}, held);
    if (whole && !MadeForTerminals()) return;
    TerminalWrap = MadeForTerminals();
  }
  HeldStart all{input, LookAheadBlock, held, 0};
  PlayOnce({ReadHeldStart, &all}, size);
}
