// One loop over the bytes for each reading, in the states of its rules, each
// byte read once and acted on at once: no scans, no windows, no runs, no
// shortcuts for colours or moves. It finds the controls and sequences by
// itself and carries them out through the rules (rules.h), as the
// interpreter does, and prints byte by byte with PutChar.

#include "engine/reference_player.h"

#include <algorithm>
#include <vector>

#include "engine/reading.h"
#include "engine/page.h"
#include "engine/rules.h"
#include "engine/short_text.h"
#include "engine/utf8.h"

namespace {

constexpr unsigned char kEscape = kEscapeByte;

// A control byte, through the rules; false when it ends the file.
bool ActOnControl(unsigned char byte) {
  Cursor cursor = Reload();
  ControlEffect effect = ApplyControl(cursor, byte, FileReading);
  Spill(cursor);
  if (effect == ControlEffect::kGlyph) PutChar(byte);
  return effect != ControlEffect::kEndOfFile;
}

// A sequence of `collected` bytes after its escape byte, ended by `final`.
void ActOnSequence(unsigned char final, const ShortText& collected, bool intermediate) {
  unsigned char room[ShortText::kCapacity + 4];
  Cursor cursor = Reload();
  ApplyEscape(cursor, final, CollectedParameters(collected, room, intermediate), FileReading);
  Spill(cursor);
}

void Collect(ShortText& collected, unsigned char byte) {
  if (collected.length < ShortText::kCapacity) collected.bytes[collected.length++] = byte;
}

// The console reading: text, where each byte acts at once, and sequence,
// where every byte is collected up to one of the 14 letters.
struct ConsolePlay {
  bool inSequence = false;  // an escape byte was read and no terminator yet
  ShortText collected;      // the sequence's bytes so far, at most 255 kept
};

void PlayConsoleByte(ConsolePlay& play, unsigned char byte) {
  if (play.inSequence) {
    bool final = false;
    for (const char* c = kConsoleFinals; *c != 0; c++) final |= byte == static_cast<unsigned char>(*c);
    if (final) {
      ActOnSequence(byte, play.collected, false);
      play.inSequence = false;
    } else {
      Collect(play.collected, byte);
    }
  } else if (byte == kEscape) {
    play.inSequence = true;
    play.collected.length = 0;
  } else if (IsControlByte(byte)) {
    ActOnControl(byte);
  } else {
    PutChar(byte);
  }
}

// The modern reading, in the states of an ECMA-48 terminal.
enum class State { kText, kEscape, kSequence, kString, kEnded };

struct ModernPlay {
  State state = State::kText;
  ShortText collected;        // a sequence's bytes after ESC ("[" first), at most 255 kept
  bool intermediate = false;  // the escape or sequence held a byte 0x20 to 0x2F
  bool afterEscape = false;   // in a string: the byte before was ESC
};

// A multi-byte character of UTF-8 art placed as `byte`: printed as a byte
// 0x80 to 0xFF is (a string keeps it, any other escape is abandoned).
void PlayModernLiteral(ModernPlay& play, unsigned char byte) {
  if (play.state == State::kEnded) return;
  if (play.state == State::kString) {
    play.afterEscape = false;
    return;
  }
  play.state = State::kText;
  PutChar(byte);
}

void PlayModernByte(ModernPlay& play, unsigned char byte) {
  switch (play.state) {
    case State::kEnded:
      return;
    case State::kString:  // up to BEL or ESC backslash; nothing inside acts
      if (byte == kBellByte || (play.afterEscape && byte == '\\')) play.state = State::kText;
      play.afterEscape = byte == kEscape;
      return;
    default:
      break;
  }
  if (byte == kEscape) {  // in text, or abandoning an escape: a new one
    play.state = State::kEscape;
    play.intermediate = false;
    play.collected.length = 0;
    return;
  }
  if (IsControlByte(byte)) {  // acts wherever it comes, the escape going on
    if (!ActOnControl(byte)) play.state = State::kEnded;
    return;
  }
  if (play.state == State::kText || AbandonsEscape(byte)) {  // printed; DEL and high bytes end an escape
    play.state = State::kText;
    PutChar(byte);
    return;
  }
  if (play.state == State::kEscape) {
    if (IsIntermediateByte(byte)) {
      play.intermediate = true;
      return;
    }
    play.state = State::kText;
    if (play.intermediate) {
      Cursor cursor = Reload();
      ApplyOtherEscape(cursor, byte, true, Reading::kModern);
      Spill(cursor);
    } else if (byte == '[') {
      play.state = State::kSequence;
      Collect(play.collected, byte);
    } else if (OpensString(byte)) {
      play.state = State::kString;
      play.afterEscape = false;
    } else {
      Cursor cursor = Reload();
      ApplyOtherEscape(cursor, byte, false, Reading::kModern);
      Spill(cursor);
    }
    return;
  }
  // In a sequence: parameters and intermediates up to a final.
  if (IsIntermediateByte(byte) || IsParameterByte(byte)) {
    if (IsIntermediateByte(byte)) play.intermediate = true;
    Collect(play.collected, byte);
    return;
  }
  play.state = State::kText;
  ActOnSequence(byte, play.collected, play.intermediate);
}

// What a player takes: a byte, or under the modern reading a multi-byte
// character of UTF-8 art placed as the byte kLiteral - its value.
constexpr int kLiteral = 0x100;

// Plays `items` onto a fresh page, under the reading and wrap set.
void PlayItems(const std::vector<int>& items) {
  ClearPage();
  HomeCursor();
  bool modern = FileReading == Reading::kModern;
  if (modern) {
    SaveCursor(1, 1);
    PageBuffer.ClearSeen = false;
  }
  ConsolePlay console;
  ModernPlay current;
  for (int item : items) {
    if (item >= kLiteral) {
      PlayModernLiteral(current, static_cast<unsigned char>(item - kLiteral));
      continue;
    }
    unsigned char byte = static_cast<unsigned char>(item);
    // The byte after a character written into the last column, for the look
    // for its line end.
    if (PageBuffer.lineEndWatch != LineEndWatchState::kIdle) LineEndWatch(&byte, &byte + 1);
    if (modern) {
      PlayModernByte(current, byte);
    } else {
      PlayConsoleByte(console, byte);
    }
  }
  // A sequence unfinished at the end is dropped.
}

// The items of `bytes`: the bytes themselves, or the characters of UTF-8 art
// decoded.
std::vector<int> ItemsOf(const std::vector<unsigned char>& bytes, bool decoded) {
  if (!decoded) return std::vector<int>(bytes.begin(), bytes.end());
  std::vector<int> items;
  std::vector<unsigned char> out(bytes.size() + 1);
  for (size_t at = 0; at < bytes.size();) {
    Utf8Step step = DecodeUtf8(bytes.data() + at, static_cast<int64_t>(bytes.size() - at), true, out.data());
    items.insert(items.end(), out.begin(), out.begin() + step.decoded);
    if (step.literal >= 0) items.push_back(kLiteral + step.literal);
    at += static_cast<size_t>(step.used);
  }
  return items;
}

}  // namespace

void ReferencePlayer(ByteSource input, int64_t size) {
  std::vector<unsigned char> bytes;
  unsigned char block[4096];
  for (int64_t remaining = size; remaining > 0;) {
    int64_t got = input.read(input.context, block, std::min<int64_t>(remaining, sizeof block));
    if (got <= 0) break;  // the input is shorter than its size said
    remaining -= got;
    bytes.insert(bytes.end(), block, block + got);
  }
  TerminalWrap = WrapSetting == WrapChoice::kTerminal;
  if (FileReading != Reading::kModern) {
    PlayItems(ItemsOf(bytes, false));
    return;
  }
  // UTF-8 and the wrap are chosen from the whole input, or from its first
  // bytes when it can be read only once (kModernLookAhead).
  constexpr size_t kLookAhead = kModernLookAhead;
  const bool once = input.readAt == nullptr && bytes.size() > kLookAhead;
  const size_t looked = once ? kLookAhead : bytes.size();
  Utf8Check check;
  CheckUtf8(check, bytes.data(), static_cast<int64_t>(looked));
  const bool decoded = IsUtf8Art(check, once);
  if (WrapSetting == WrapChoice::kPerFile) {
    PlayItems(ItemsOf(std::vector<unsigned char>(bytes.begin(), bytes.begin() + looked), decoded));
    TerminalWrap = MadeForTerminals();
  }
  PlayItems(ItemsOf(bytes, decoded));
}
