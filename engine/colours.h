// The colour rules: how `m` (and, in the modern reading, `t`) change the
// current attribute, which colours a cell is shown in, and the palettes.
//
// Under the console reading a cell's colours are the PC's attribute byte
// alone. The modern reading adds reverse and conceal flags and colours the
// byte cannot name (the xterm 256-colour table, 24-bit values); a cell that
// uses none of them is still described by its byte alone.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/reading.h"

// A colour value: its kind in the top bits, the colour below.
inline constexpr uint32_t kByteColour = 0;            // the colour the attribute byte names
inline constexpr uint32_t kIndexedColour = 1u << 24;  // | an xterm 256-colour index (0 to 15 in ANSI order)
inline constexpr uint32_t kRgbColour = 2u << 24;      // | 0xRRGGBB
inline constexpr uint32_t kColourKind = 0xFFu << 24;

// The attribute byte's fields.
inline constexpr uint8_t kIntensityBit = 0x08;  // foreground 8 to 15
inline constexpr uint8_t kBlinkBit = 0x80;      // blink, or a bright background under iCE

// Flags of the modern reading.
inline constexpr uint8_t kReverse = 1;  // 7 until 27: foreground and background swapped
inline constexpr uint8_t kConceal = 2;  // 8 until 28: the foreground drawn as the background

// What a cell was drawn in, and the current attribute that the next placed
// byte, erase or scrolled-in row gets.
struct CellColours {
  uint8_t attribute;    // the PC byte: foreground bits 0-3, background bits 4-6, blink bit 7
  uint8_t flags;        // kReverse, kConceal
  uint32_t foreground;  // kByteColour, or a colour of the cell's own
  uint32_t background;  // the same
};

// Every file starts grey on black (07h).
inline constexpr CellColours kStartColours{0x07, 0, kByteColour, kByteColour};

inline bool operator==(const CellColours& a, const CellColours& b) {
  return a.attribute == b.attribute && a.flags == b.flags && a.foreground == b.foreground &&
         a.background == b.background;
}

// Whether the attribute byte alone describes `colours`.
inline bool ByteOnly(const CellColours& colours) {
  return (colours.flags | colours.foreground | colours.background) == 0;
}

// The attribute after the sequence ending in `final` whose parameters are
// `parameters` (the collected bytes after the first, "[" as a rule); any
// final other than `m`, and `t` in the modern reading, leaves it as it is.
// The numbers are read after the last "[" of the parameters (all of them
// when they hold none), so that a sequence swallowed by an unfinished one
// still counts; they are split at ";", each read as a count (ParseCount),
// and applied in order. In the modern reading parameters that start with a
// private marker (< = > ?) change nothing.
CellColours NextColours(CellColours current, unsigned char final, std::string_view parameters, Reading reading);

// The attribute byte after `ESC[...m` with `parameters` under the console
// reading, which keeps nothing but the byte: what NextColours makes of it.
uint8_t NextConsoleAttribute(uint8_t attribute, std::string_view parameters);

// What numbers of `m` do to the attribute byte under the console reading:
// the byte becomes (byte & keep) | set. Changes compose (Then), so the byte
// after many sequences is told by the last ones alone once keep is 0 (a
// reset, or colours that set every bit).
struct ByteChange {
  uint8_t keep;
  uint8_t set;
};

// The change that leaves the byte as it is.
inline constexpr ByteChange kNoChange{0xFF, 0};

// What `ESC[...m` with `parameters` does under the console reading:
// NextConsoleAttribute(a, parameters) is ApplyChange(it, a) for every a.
ByteChange ConsoleAttributeChange(std::string_view parameters);

// ConsoleAttributeChange of the `length` bytes at `text`, of which the 8
// from `text` on are readable whatever the length (a player's input block):
// read without a branch on the length. (Static, inlined where the fast core
// meets an `m`; defined below.)
static inline ByteChange ConsoleAttributeChangeAt(const unsigned char* text, int length);

// The change of a parameter text of up to 8 bytes, remembered by its text:
// art repeats a few colour sequences over and over, and their numbers come
// in lengths no branch predictor could learn.
struct RememberedChange {
  uint64_t text;  // the text's bytes in one word, the first lowest, zeros past its end
  int length;     // its length
  ByteChange change;
};

inline constexpr size_t kRememberedChanges = 256;
extern std::array<RememberedChange, kRememberedChanges> g_RememberedChanges;

// The slot where the text of `length` bytes whose word is `key` is remembered.
static inline RememberedChange& RememberedSlotOf(uint64_t key, int length) {
  return g_RememberedChanges[(key * 0x9E3779B97F4A7C15u + static_cast<uint64_t>(length)) >> 56];
}

// `slot` made to remember `parameters` (of up to 8 bytes, whose word is
// `key`); its change returned.
ByteChange RememberChange(RememberedChange& slot, uint64_t key, std::string_view parameters);

// ConsoleAttributeChange of parameters longer than 8 bytes, never remembered.
ByteChange LongConsoleAttributeChange(std::string_view parameters);

// `first`, then `second`. (Static, as ApplyChange: the fast core's builds
// for wider instruction sets inline them, and must share no code.)
static constexpr ByteChange Then(ByteChange first, ByteChange second) {
  return {static_cast<uint8_t>(first.keep & second.keep), static_cast<uint8_t>((first.set & second.keep) | second.set)};
}

static constexpr uint8_t ApplyChange(ByteChange change, uint8_t attribute) {
  return static_cast<uint8_t>((attribute & change.keep) | change.set);
}

// What the sequence does to the screen's iCE switch: 1 for `ESC[?33h`, 0 for
// `ESC[?33l`, -1 for any other sequence (parameters read as NextColours
// reads them).
int IceSwitchOf(unsigned char final, std::string_view parameters);

// How a cell is shown: colours as kIndexedColour (0 to 15 for the sixteen
// VGA colours) or kRgbColour values, and whether its glyph blinks.
struct ShownColours {
  uint32_t foreground;
  uint32_t background;
  bool blink;
};

// The colours `cell` is shown in. Under iCE the blink bit gives a bright
// background instead of blinking; reverse swaps the two colours, and conceal
// then draws the foreground as the background. The colours the attribute
// byte names are the file's own palette's when it has one (file_look.h), as
// kRgbColour values, so that every writer shows them alike; a file with 512
// glyphs has eight foreground colours, bit 3 choosing the glyph's half.
ShownColours ShowColours(const CellColours& cell, bool ice);

// 0xRRGGBB of a kIndexedColour or kRgbColour value.
uint32_t ColourRgb(uint32_t colour);

static inline ByteChange ConsoleAttributeChangeAt(const unsigned char* text, int length) {
  std::string_view parameters(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  if (length > 8) return LongConsoleAttributeChange(parameters);
  // The word at `text`, its bytes past the text's end cleared.
  uint64_t word;
  std::memcpy(&word, text, 8);
  uint64_t keep = length == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
  if constexpr (std::endian::native == std::endian::big) keep = length == 0 ? 0 : ~uint64_t{0} << (8 * (8 - length));
  word &= keep;
  RememberedChange& slot = RememberedSlotOf(word, length);
  return slot.text == word && slot.length == length ? slot.change : RememberChange(slot, word, parameters);
}
