// The credit text is stored scrambled so that it does not show in the
// binary as plain text. Byte i (from 1) was stored as
// ((readable - i * kStep) mod 256) xor kMask; UnscrambleText runs that back.

#include "console/credit.h"

#include <cstdint>

#include "platform/console.h"

namespace {

constexpr unsigned char kMask = 0x5A;
constexpr unsigned char kStep = 7;

constexpr std::string_view kCreditPrefix = "ansipage 1.0 - ";

constexpr unsigned char kStoredCredit[] = {
    0x60, 0x1A, 0x64, 0x77, 0xA7, 0x13, 0x68, 0x60, 0x7C, 0x45, 0x7B, 0x45,
    0x9F, 0x48, 0x56, 0x58, 0xAD, 0xBD, 0x85, 0xCE, 0x8C, 0x8E, 0x89, 0x9D,
    0x2B, 0xE0, 0xF5, 0xC7, 0xC4, 0xC6, 0x1D, 0xCE, 0x24, 0xD0, 0x25, 0x6A,
    0x47, 0x3C, 0x0A, 0x15, 0x1C, 0xA0, 0x6F, 0x1F, 0xBF, 0x74, 0x42, 0x4D,
    0x54,
};

}  // namespace

void WriteRightAligned(const ShortText& text) {
  WindowBounds window = ConsoleWindow();
  int column = window.right - window.left + 1 - text.length;
  MoveCursor(column, CursorRow());
  ConsoleWrite(View(text));
}

ShortText UnscrambleText() {
  ShortText text;
  for (const unsigned char stored : kStoredCredit) {
    int position = text.length + 1;
    text.bytes[text.length++] = static_cast<unsigned char>((stored ^ kMask) + position * kStep);
  }
  return text;
}

void WriteCreditLine() {
  ShortText line = MakeShortText(kCreditPrefix);
  Join(line, View(UnscrambleText()));
  // In a window too narrow for it, the line keeps its start and loses its
  // end, so that it still ends one column before the right edge, on one row.
  WindowBounds window = ConsoleWindow();
  int width = window.right - window.left + 1;
  if (line.length >= width) line = Piece(line, 1, width - 1);
  WriteRightAligned(line);
  ConsoleNewLine();
}
