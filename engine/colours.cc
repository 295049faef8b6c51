// The console reading applies each number as the PC console driver did: on
// the attribute byte, in order, every number it does not know doing nothing.
// The modern reading keeps those rules and adds the newer ones of terminals
// and art editors.
//
// Choices where terminals differ:
// - 90 to 97 set the byte's foreground to the bright colour (intensity bit
//   included), so 22 makes them dark again, as the PC's bright half is the
//   bit; 38;5;N with N below 16 names the byte's colour the same way.
// - 4 gives a blue foreground in both readings (the PC's underline was
//   blue on a colour screen); there is no underline.
// - A 38 or 48 not followed by 5;N or 2;R;G;B, or with a value out of range
//   (an index above 255, a level above 255), ends the sequence's numbers:
//   what follows cannot be told apart from its values.
// - `ESC[0;R;G;Bt` and `ESC[1;R;G;Bt` take exactly four numbers; any other
//   `t` (a window operation) changes nothing.

#include "engine/colours.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/file_look.h"

namespace {

constexpr uint32_t kVgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// ANSI order (black, red, green, yellow, blue, magenta, cyan, white) to the
// PC's (black, blue, green, cyan, red, magenta, brown, grey); it is its own
// inverse.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The numbers of a parameter text, one at a time.
struct Numbers {
  std::string_view rest;
  bool done;
};

// The numbers of `parameters`: those after its last "[", or all of it.
Numbers NumbersOf(std::string_view parameters) {
  size_t bracket = parameters.rfind('[');
  return {parameters.substr(bracket == std::string_view::npos ? 0 : bracket + 1), false};
}

// The next number; false once every field was read. An empty text is one
// empty field, so `ESC[m` reads one 0. A field of digits alone, the common
// form, is read here; any other goes through ParseCount.
[[gnu::always_inline]] inline bool NextNumber(Numbers& numbers, int& value) {
  if (numbers.done) return false;
  std::string_view rest = numbers.rest;
  size_t end = 0;
  unsigned digits = 0;
  for (; end < rest.size() && rest[end] >= '0' && rest[end] <= '9'; end++) {
    digits = (digits * 10 + static_cast<unsigned>(rest[end] - '0')) & 0xFFFF;
  }
  if (end < rest.size() && rest[end] != ';') {
    end = rest.find(';', end);
    value = ParseCount(rest.substr(0, end));
  } else {
    value = static_cast<int>(digits);
  }
  if (end >= rest.size()) {
    numbers.done = true;
  } else {
    numbers.rest.remove_prefix(end + 1);
  }
  return true;
}

// 38 and 48: the colour named by 5;N or 2;R;G;B, or false when the numbers
// that follow name none.
bool ExtendedColour(Numbers& numbers, uint32_t& colour) {
  int mode = 0;
  if (!NextNumber(numbers, mode)) return false;
  if (mode == 5) {
    int index = 0;
    if (!NextNumber(numbers, index) || index > 255) return false;
    colour = kIndexedColour | static_cast<uint32_t>(index);
    return true;
  }
  if (mode != 2) return false;
  uint32_t rgb = 0;
  for (int k = 0; k < 3; k++) {
    int level = 0;
    if (!NextNumber(numbers, level) || level > 255) return false;
    rgb = rgb << 8 | static_cast<uint32_t>(level);
  }
  colour = kRgbColour | rgb;
  return true;
}

// Colour 0 to 15 in the other order: ANSI to PC, or PC to ANSI (the swap is
// its own inverse); the bright bit stays.
uint8_t OtherOrder(uint32_t index) {
  return static_cast<uint8_t>((index & 8) | kAnsiToPc[index & 7]);
}

// The console rules for the numbers 0 to 47, each a ByteChange (every
// number above, and every one the rules do not know, keeps every bit and
// sets none); a table, since the numbers of a sequence come in no order a
// branch predictor could learn.
constexpr std::array<ByteChange, 48> MakeConsoleNumbers() {
  std::array<ByteChange, 48> table{};
  for (ByteChange& change : table) change = kNoChange;
  table[0] = {0, kStartColours.attribute};
  table[1] = {0xFF, kIntensityBit};
  table[4] = {0xF8, 1};  // blue
  table[5] = {0xFF, kBlinkBit};
  table[7] = {0x88, 0x70};  // black on grey
  table[8] = {0x88, 0};     // black on black
  for (int k = 0; k < 8; k++) {
    table[30 + k] = {0xF8, kAnsiToPc[k]};
    table[40 + k] = {0x8F, static_cast<uint8_t>(kAnsiToPc[k] << 4)};
  }
  return table;
}

constexpr std::array<ByteChange, 48> kConsoleNumbers = MakeConsoleNumbers();

// Applies one number as the PC console driver did; false when the console
// rules do not know it.
bool ApplyConsoleNumber(uint8_t& attribute, int number) {
  if (static_cast<unsigned>(number) >= kConsoleNumbers.size()) return false;
  ByteChange change = kConsoleNumbers[static_cast<size_t>(number)];
  attribute = static_cast<uint8_t>((attribute & change.keep) | change.set);
  return change.keep != 0xFF || change.set != 0;
}

// `m` of the modern reading; false when the rest of the numbers is dropped.
bool ApplyModernNumber(CellColours& colours, int number, Numbers& numbers) {
  uint8_t& attribute = colours.attribute;
  if (number >= 90 && number <= 97) {
    attribute = static_cast<uint8_t>((attribute & 0xF0) | OtherOrder(8 + number - 90));
    colours.foreground = kByteColour;
    return true;
  }
  if (number >= 100 && number <= 107) {
    attribute = static_cast<uint8_t>((attribute & 0x8F) | kAnsiToPc[number - 100] << 4);
    colours.background = kIndexedColour | static_cast<uint32_t>(8 + number - 100);
    return true;
  }
  switch (number) {
    case 0: colours = kStartColours; return true;
    case 7: colours.flags |= kReverse; return true;
    case 8: colours.flags |= kConceal; return true;
    case 22: attribute &= static_cast<uint8_t>(~kIntensityBit); return true;
    case 25: attribute &= static_cast<uint8_t>(~kBlinkBit); return true;
    case 27: colours.flags &= static_cast<uint8_t>(~kReverse); return true;
    case 28: colours.flags &= static_cast<uint8_t>(~kConceal); return true;
    case 39:  // the default foreground, grey; the intensity bit stays
      attribute = static_cast<uint8_t>((attribute & 0xF8) | 7);
      colours.foreground = kByteColour;
      return true;
    case 49:
      attribute &= 0x8F;
      colours.background = kByteColour;
      return true;
    case 38:
    case 48: {
      uint32_t colour = 0;
      if (!ExtendedColour(numbers, colour)) return false;
      bool indexedByte = (colour & kColourKind) == kIndexedColour && (colour & 0xFF) < (number == 38 ? 16u : 8u);
      if (number == 38 && indexedByte) {
        attribute = static_cast<uint8_t>((attribute & 0xF0) | OtherOrder(colour & 0xFF));
        colours.foreground = kByteColour;
      } else if (number == 38) {
        colours.foreground = colour;
      } else if (indexedByte) {
        attribute = static_cast<uint8_t>((attribute & 0x8F) | kAnsiToPc[colour & 7] << 4);
        colours.background = kByteColour;
      } else {
        colours.background = colour;
      }
      return true;
    }
    default:
      if (ApplyConsoleNumber(attribute, number)) {
        // 4, 30 to 37 and 40 to 47 name the byte's colours again.
        if (number == 4 || (number >= 30 && number <= 37)) colours.foreground = kByteColour;
        if (number >= 40 && number <= 47) colours.background = kByteColour;
      }
      return true;
  }
}

// `ESC[0;R;G;Bt` (background) and `ESC[1;R;G;Bt` (foreground).
void ApplyTrueColour(CellColours& colours, Numbers numbers) {
  int values[4] = {};
  int count = 0;
  for (int value = 0; NextNumber(numbers, value);) {
    if (count == 4) return;
    values[count++] = value;
  }
  if (count != 4 || values[0] > 1 || values[1] > 255 || values[2] > 255 || values[3] > 255) return;
  uint32_t colour = kRgbColour | static_cast<uint32_t>(values[1] << 16 | values[2] << 8 | values[3]);
  (values[0] == 1 ? colours.foreground : colours.background) = colour;
}

// How the attribute byte's colour number `number` (0 to 15, PC order) is
// shown: one of the sixteen VGA colours, or the file's own palette's entry.
uint32_t ByteColourShown(uint32_t number) {
  if (CurrentLook.ownPalette) return kRgbColour | CurrentLook.palette[number & 15];
  return kIndexedColour | static_cast<uint32_t>(OtherOrder(number));
}

}  // namespace

CellColours NextColours(CellColours current, unsigned char final, std::string_view parameters, Reading reading) {
  if (final != 'm' && final != 't') return current;
  if (final == 't' && reading == Reading::kModern) {
    if (!parameters.empty() && IsPrivateMarker(static_cast<unsigned char>(parameters[0]))) return current;
    ApplyTrueColour(current, NumbersOf(parameters));
    return current;
  }
  if (final != 'm') return current;
  if (reading == Reading::kConsole) {
    current.attribute = NextConsoleAttribute(current.attribute, parameters);
    return current;
  }
  if (!parameters.empty() && IsPrivateMarker(static_cast<unsigned char>(parameters[0]))) return current;
  Numbers numbers = NumbersOf(parameters);
  for (int number = 0; NextNumber(numbers, number);) {
    if (!ApplyModernNumber(current, number, numbers)) break;
  }
  return current;
}

namespace {

// ConsoleAttributeChange, read from the text.
ByteChange ReadConsoleAttributeChange(std::string_view parameters) {
  ByteChange change = kNoChange;
  // The common form, digits and ";" alone, in one pass: each field read as
  // NextNumber reads one of digits (an empty field is 0).
  unsigned value = 0;
  size_t at = 0;
  for (; at < parameters.size(); at++) {
    unsigned digit = static_cast<unsigned char>(parameters[at]) - '0';
    if (digit <= 9) {
      value = (value * 10 + digit) & 0xFFFF;
    } else if (parameters[at] == ';') {
      if (value < kConsoleNumbers.size()) change = Then(change, kConsoleNumbers[value]);
      value = 0;
    } else {
      break;
    }
  }
  if (at == parameters.size()) {
    return value < kConsoleNumbers.size() ? Then(change, kConsoleNumbers[value]) : change;
  }
  change = kNoChange;
  Numbers numbers = NumbersOf(parameters);
  for (int number = 0; NextNumber(numbers, number);) {
    if (static_cast<unsigned>(number) < kConsoleNumbers.size()) change = Then(change, kConsoleNumbers[static_cast<size_t>(number)]);
  }
  return change;
}

// Every slot starts as the empty text, which resets.

// The bytes of a text of up to 8 bytes in one word, the first lowest and
// zeros past its end: with its length they name it alone.
uint64_t KeyOf(std::string_view text) {
  uint64_t word = 0;
  std::memcpy(&word, text.data(), text.size());
  return word;
}

// The change of a text of up to 8 bytes whose key is `key`, remembered.
ByteChange RememberedChangeOf(uint64_t key, std::string_view parameters) {
  int length = static_cast<int>(parameters.size());
  RememberedChange& slot = RememberedSlotOf(key, length);
  return slot.text == key && slot.length == length ? slot.change : RememberChange(slot, key, parameters);
}

}  // namespace

// Every slot starts as the empty text, which resets.
std::array<RememberedChange, kRememberedChanges> g_RememberedChanges = [] {
  std::array<RememberedChange, kRememberedChanges> slots{};
  for (RememberedChange& slot : slots) slot = {0, 0, kConsoleNumbers[0]};
  return slots;
}();

ByteChange RememberChange(RememberedChange& slot, uint64_t key, std::string_view parameters) {
  slot = {key, static_cast<int>(parameters.size()), ReadConsoleAttributeChange(parameters)};
  return slot.change;
}

ByteChange ConsoleAttributeChange(std::string_view parameters) {
  if (parameters.size() > 8) return ReadConsoleAttributeChange(parameters);
  return RememberedChangeOf(KeyOf(parameters), parameters);
}

ByteChange LongConsoleAttributeChange(std::string_view parameters) { return ReadConsoleAttributeChange(parameters); }

uint8_t NextConsoleAttribute(uint8_t attribute, std::string_view parameters) {
  return ApplyChange(ConsoleAttributeChange(parameters), attribute);
}

int IceSwitchOf(unsigned char final, std::string_view parameters) {
  if ((final != 'h' && final != 'l') || NumbersOf(parameters).rest != "?33") return -1;
  return final == 'h' ? 1 : 0;
}

ShownColours ShowColours(const CellColours& cell, bool ice) {
  uint8_t attribute = cell.attribute;
  bool blinkBit = (attribute & kBlinkBit) != 0;
  ShownColours shown{};
  // With a font of 512 glyphs the intensity bit picks the glyph's half.
  uint32_t foreground = attribute & (CurrentLook.secondFont ? 7 : 15);
  shown.foreground = cell.foreground != kByteColour ? cell.foreground : ByteColourShown(foreground);
  uint32_t background = (attribute >> 4 & 7) | (ice && blinkBit ? 8 : 0);
  shown.background = cell.background != kByteColour ? cell.background : ByteColourShown(background);
  shown.blink = blinkBit && !ice;
  if (cell.flags & kReverse) std::swap(shown.foreground, shown.background);
  if (cell.flags & kConceal) shown.foreground = shown.background;
  return shown;
}

uint32_t ColourRgb(uint32_t colour) {
  if ((colour & kColourKind) == kRgbColour) return colour & 0xFFFFFF;
  int index = static_cast<int>(colour & 0xFF);
  if (index < 16) return kVgaPalette[OtherOrder(static_cast<uint32_t>(index))];
  if (index < 232) {
    // The 6 x 6 x 6 cube: levels 0, 95, 135, 175, 215, 255.
    int cube = index - 16;
    auto level = [](int step) { return static_cast<uint32_t>(step == 0 ? 0 : 55 + 40 * step); };
    return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
  }
  uint32_t grey = static_cast<uint32_t>(8 + 10 * (index - 232));
  return grey << 16 | grey << 8 | grey;
}
