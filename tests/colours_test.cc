#include "engine/colours.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

constexpr Reading kConsole = Reading::kConsole;
constexpr Reading kModern = Reading::kModern;

CellColours Byte(uint8_t attribute) { return {attribute, 0, kByteColour, kByteColour}; }

struct RuleCase {
  const char* name;
  Reading reading;
  uint8_t start;          // the attribute byte before (no flags or colours of its own)
  unsigned char final;
  std::string parameters;  // the collected bytes after the "["
  CellColours expected;
};

TEST(ColourRules, TableAgainstTheReference) {
  const uint32_t kRed = kRgbColour | 0xFF0000;
  const RuleCase kCases[] = {
      // Each console number on its own, from a byte with every field set.
      {"0 resets", kConsole, 0xFE, 'm', "0", Byte(0x07)},
      {"empty resets", kConsole, 0xFE, 'm', "", Byte(0x07)},
      {"a sequence swallowed by an unfinished one", kConsole, 0x07, 'm', "1;5x[31", Byte(0x04)},
      {"1 intensity", kConsole, 0x07, 'm', "1", Byte(0x0F)},
      {"4 blue, intensity kept", kConsole, 0xFE, 'm', "4", Byte(0xF9)},
      {"5 blink", kConsole, 0x07, 'm', "5", Byte(0x87)},
      {"7 black on grey, intensity and blink kept", kConsole, 0xAE, 'm', "7", Byte(0xF8)},
      {"8 black on black, intensity and blink kept", kConsole, 0xAE, 'm', "8", Byte(0x88)},
      {"31 red, intensity and background kept", kConsole, 0x9F, 'm', "31", Byte(0x9C)},
      {"33 brown", kConsole, 0x00, 'm', "33", Byte(0x06)},
      {"36 cyan", kConsole, 0x00, 'm', "36", Byte(0x03)},
      {"44 blue background, blink kept", kConsole, 0x8F, 'm', "44", Byte(0x9F)},
      {"47 grey background", kConsole, 0x00, 'm', "47", Byte(0x70)},
      {"unknown numbers do nothing", kConsole, 0x1E, 'm', "2;3;6;9;22;25;27;38;39;48;49;90;100", Byte(0x1E)},
      // In order: each number acts on what the one before left.
      {"reset then colours", kConsole, 0xFF, 'm', "0;1;31;44", Byte(0x1C)},
      {"colour then reset", kConsole, 0x00, 'm', "1;31;44;0", Byte(0x07)},
      {"intensity survives 30-37", kConsole, 0x07, 'm', "1;32", Byte(0x0A)},
      {"7 after 1 keeps it", kConsole, 0x07, 'm', "1;7", Byte(0x78)},
      {"empty field is 0", kConsole, 0x1F, 'm', ";5", Byte(0x87)},
      {"trailing empty field is 0", kConsole, 0x1F, 'm', "5;", Byte(0x07)},
      // Where the numbers start, and how they read.
      {"after the last [", kConsole, 0x1F, 'm', "5\x1b[0", Byte(0x07)},
            {"count modulo 65536", kConsole, 0x07, 'm', "65567", Byte(0x04)},
      {"negative is 0", kConsole, 0x1F, 'm', "-5", Byte(0x07)},
      {"private mark is 0", kConsole, 0x1F, 'm', "?5", Byte(0x07)},
      {"blanks before digits", kConsole, 0x07, 'm', " 1", Byte(0x0F)},
      {"digits then other bytes", kConsole, 0x07, 'm', "1x;34 ", Byte(0x09)},
      {"other finals change nothing", kConsole, 0x07, 'H', "1;31", Byte(0x07)},
      {"t is not a colour on the console", kConsole, 0x07, 't', "1;255;0;0", Byte(0x07)},
      // The modern set.
      {"m 0 clears flags and colours", kModern, 0xFF, 'm', "7;38;2;1;2;3;0", Byte(0x07)},
      {"m 7 is a flag", kModern, 0x1E, 'm', "7", {0x1E, kReverse, kByteColour, kByteColour}},
      {"m 8 is a flag", kModern, 0x1E, 'm', "8", {0x1E, kConceal, kByteColour, kByteColour}},
      {"m 27 28 end them", kModern, 0x1E, 'm', "7;8;27;28", Byte(0x1E)},
      {"m 27 ends reverse only", kModern, 0x1E, 'm', "7;8;27", {0x1E, kConceal, kByteColour, kByteColour}},
      {"m 22 normal intensity", kModern, 0x0F, 'm', "22", Byte(0x07)},
      {"m 25 blink off", kModern, 0x87, 'm', "25", Byte(0x07)},
      {"m 39 49 defaults", kModern, 0x9C, 'm', "39;49", Byte(0x8F)},
      {"m 39 keeps intensity", kModern, 0x0C, 'm', "39", Byte(0x0F)},
      {"m 91 bright red", kModern, 0x10, 'm', "91", Byte(0x1C)},
      {"m 97 white", kModern, 0x00, 'm', "97", Byte(0x0F)},
      {"m 101 bright red background", kModern, 0x07, 'm', "101", {0x47, 0, kByteColour, kIndexedColour | 9}},
      {"m 41 after 101", kModern, 0x07, 'm', "101;41", Byte(0x47)},
      {"m 4 still blue", kModern, 0x07, 'm', "4", Byte(0x01)},
      {"m 38;5 low index names the byte", kModern, 0x07, 'm', "38;5;9", Byte(0x0C)},
      {"m 38;5 cube", kModern, 0x07, 'm', "38;5;196", {0x07, 0, kIndexedColour | 196, kByteColour}},
      {"m 48;5 low index", kModern, 0x07, 'm', "48;5;4", Byte(0x17)},
      {"m 48;5 bright", kModern, 0x07, 'm', "48;5;12", {0x07, 0, kByteColour, kIndexedColour | 12}},
      {"m 38;2", kModern, 0x07, 'm', "38;2;255;0;0", {0x07, 0, kRed, kByteColour}},
      {"m 48;2 then 5", kModern, 0x07, 'm', "48;2;255;0;0;5", {0x87, 0, kByteColour, kRed}},
      {"m 31 after 38;2", kModern, 0x07, 'm', "38;2;255;0;0;31", Byte(0x04)},
      {"m 38;5 without index ends", kModern, 0x07, 'm', "1;38;5", Byte(0x0F)},
      {"m 38;3 ends the numbers", kModern, 0x07, 'm', "38;3;1;5", Byte(0x07)},
      {"m 38;2 level above 255", kModern, 0x07, 'm', "38;2;256;0;0;5", Byte(0x07)},
      {"t background", kModern, 0x07, 't', "0;255;0;0", {0x07, 0, kByteColour, kRed}},
      {"t foreground", kModern, 0x07, 't', "1;255;0;0", {0x07, 0, kRed, kByteColour}},
      {"t window operation", kModern, 0x07, 't', "8;25;80", Byte(0x07)},
      {"t five numbers", kModern, 0x07, 't', "1;255;0;0;0", Byte(0x07)},
      {"t level above 255", kModern, 0x07, 't', "1;256;0;0", Byte(0x07)},
      {"m private marker is not a colour", kModern, 0x1E, 'm', "?0", Byte(0x1E)},
      {"t private marker", kModern, 0x07, 't', ">1;255;0;0", Byte(0x07)},
  };
  for (const RuleCase& c : kCases) {
    SCOPED_TRACE(c.name);
    CellColours got = NextColours(Byte(c.start), c.final, c.parameters, c.reading);
    EXPECT_EQ(got, c.expected) << "attribute " << int(got.attribute) << " flags " << int(got.flags) << " fg "
                               << got.foreground << " bg " << got.background;
    EXPECT_EQ(ReferenceColours(Byte(c.start), c.final, c.parameters, c.reading), c.expected);
  }
}

// Chains of random sequences from every kind of number, in both readings:
// the rules and the reference stay in step.
TEST(ColourRules, RandomChainsAgreeWithTheReference) {
  std::mt19937 random(16);
  const char* kPieces[] = {"0", "1", "4", "5", "7", "8", "22", "25", "27", "28", "31", "37", "39", "42", "49", "93",
                           "104", "38;5;3", "38;5;200", "48;5;9", "48;5;2", "38;2;1;2;3", "48;2;9;8;7", "38;5",
                           "48;2;300;0;0", "38;7", "", "65566", "-4", "?1", ">0"};
  for (Reading reading : {kConsole, kModern}) {
    CellColours mine = kStartColours;
    CellColours reference = kStartColours;
    for (int step = 0; step < 20000; step++) {
      std::string parameters;
      int count = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < count; k++) {
        if (k > 0) parameters += ';';
        parameters += kPieces[random() % std::size(kPieces)];
      }
      unsigned char final = random() % 8 == 0 ? 't' : 'm';
      if (final == 't') parameters = std::to_string(random() % 3) + ";1;2;" + std::to_string(random() % 300);
      mine = NextColours(mine, final, parameters, reading);
      reference = ReferenceColours(reference, final, parameters, reading);
      ASSERT_EQ(mine, reference) << (reading == kModern ? "modern " : "console ") << parameters << final;
    }
  }
}

// The console reading's `m` read from a player's block (ConsoleAttributeChangeAt,
// the bytes after the text readable and anything) is the change read from
// the text alone, for every length the block read takes, texts that share
// their first bytes, and texts read both ways one after the other (the two
// share what they remember).
TEST(ColourRules, ChangesReadInABlockAreTheTextsOwn) {
  const char* kTexts[] = {"", "0", "1", "5", "00", "01", "1;", ";1", "0;1", "1;33", "0;1;3", "0;1;33", "0;44;1",
                          "0;1;33;4", "0;1;33;44", "1;33;4", "30;45;1;5", "7", "8", "1;7"};
  std::mt19937 random(7);
  for (int round = 0; round < 3; round++) {
    for (const char* text : kTexts) {
      SCOPED_TRACE(text);
      std::string block = std::string(text) + "m";
      while (block.size() < 24) block += static_cast<char>('0' + random() % 12);  // digits, ":" and ";" after it
      const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
      int length = static_cast<int>(std::string_view(text).size());
      ByteChange atBlock = ConsoleAttributeChangeAt(bytes, length);
      ByteChange own = ConsoleAttributeChange(text);
      EXPECT_EQ(atBlock.keep, own.keep);
      EXPECT_EQ(atBlock.set, own.set);
      for (int attribute : {0x00, 0x07, 0x8F, 0xFF}) {
        EXPECT_EQ(ApplyChange(atBlock, static_cast<uint8_t>(attribute)),
                  NextConsoleAttribute(static_cast<uint8_t>(attribute), text));
      }
    }
  }
}

TEST(ColourRules, IceSwitch) {
  struct Case {
    unsigned char final;
    const char* parameters;
    int expected;
  };
  const Case kCases[] = {
      {'h', "?33", 1}, {'l', "?33", 0}, {'h', "?34", -1}, {'h', "33", -1},
      {'m', "?33", -1}, {'h', "1\x1b[?33", 1}, {'h', "?33;1", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.parameters);
    EXPECT_EQ(IceSwitchOf(c.final, c.parameters), c.expected);
  }
}

TEST(ColourRules, ShownColours) {
  struct Case {
    const char* name;
    CellColours cell;
    bool ice;
    ShownColours expected;  // colours as 0xRRGGBB
  };
  const uint32_t kTeal = kRgbColour | 0x008080;
  const Case kCases[] = {
      {"start", kStartColours, false, {0xAAAAAA, 0x000000, false}},
      {"bright yellow on blue", Byte(0x1E), false, {0xFFFF55, 0x0000AA, false}},
      {"blink", Byte(0xC7), false, {0xAAAAAA, 0xAA0000, true}},
      {"blink under iCE is a bright background", Byte(0xC7), true, {0xAAAAAA, 0xFF5555, false}},
      {"reverse", {0x1E, kReverse, kByteColour, kByteColour}, false, {0x0000AA, 0xFFFF55, false}},
      {"conceal", {0x1E, kConceal, kByteColour, kByteColour}, false, {0x0000AA, 0x0000AA, false}},
      {"reverse and conceal", {0x1E, kReverse | kConceal, kByteColour, kByteColour}, false,
       {0xFFFF55, 0xFFFF55, false}},
      {"24-bit foreground", {0x07, 0, kTeal, kByteColour}, false, {0x008080, 0x000000, false}},
      {"indexed background", {0x07, 0, kByteColour, kIndexedColour | 9}, false, {0xAAAAAA, 0xFF5555, false}},
      {"cube", {0x07, 0, kIndexedColour | 110, kIndexedColour | 244}, false, {0x87AFD7, 0x808080, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ShownColours shown = ShowColours(c.cell, c.ice);
    EXPECT_EQ(ColourRgb(shown.foreground), c.expected.foreground);
    EXPECT_EQ(ColourRgb(shown.background), c.expected.background);
    EXPECT_EQ(shown.blink, c.expected.blink);
  }
}

// The sixteen colours as the byte names them (PC order) and as indexes (ANSI
// order) give the VGA palette.
TEST(ColourRules, VgaPaletteInBothOrders) {
  const uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                             0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 16; pc++) {
    SCOPED_TRACE(pc);
    EXPECT_EQ(ColourRgb(ShowColours(Byte(static_cast<uint8_t>(pc)), false).foreground), kVga[pc]);
    int ansi = kAnsiOfPc[pc & 7] | (pc & 8);
    EXPECT_EQ(ColourRgb(kIndexedColour | static_cast<uint32_t>(ansi)), kVga[pc]);
  }
  EXPECT_EQ(ColourRgb(kIndexedColour | 16), 0x000000u);
  EXPECT_EQ(ColourRgb(kIndexedColour | 231), 0xFFFFFFu);
  EXPECT_EQ(ColourRgb(kIndexedColour | 232), 0x080808u);
  EXPECT_EQ(ColourRgb(kIndexedColour | 255), 0xEEEEEEu);
}

}  // namespace
