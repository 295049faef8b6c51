// SAUCE records: the 128-byte note ("SAUCE00", title, artist, ...) that art
// tools append to a screen file, with an optional comment block ("COMNT" and
// 64-byte lines) before it and, as a rule, one SUB byte (26) before both.
// Played, they show as a last line of "→SAUCE00" and NUL bytes.
#pragma once

#include <cstdint>

#include "engine/host_io.h"

inline constexpr int64_t kSauceRecordSize = 128;
// The most bytes a record, its comment block (255 lines at most) and the SUB
// byte take at the end of a file.
inline constexpr int64_t kSauceReach = 1 + 5 + 64 * 255 + kSauceRecordSize;

// What a record says of the file it ends, for --sauce.
struct SauceFacts {
  int columns;        // a character file's width (data type 1, TInfo1 1 to 255), else 0
  int binaryColumns;  // a binary text file's width (data type 5: twice the file type byte), else 0
  bool ice;           // TFlags bit 0: the blink bit gives a bright background
  int letterSpacing;  // TFlags bits 1 and 2: 0 none given, 1 eight pixels, 2 nine
  int aspect;         // TFlags bits 3 and 4: 0 none given, 1 made for a 4:3 screen (stretched), 2 square pixels
  char fontName[23];  // TInfoS: the font's name, ending in a NUL (empty when none is given)
};

// The facts of the record in the last 128 of `length` bytes (the end of a
// file); all zero when those do not begin with "SAUCE00". The font, letter
// spacing and aspect are those of a character or binary text file (data
// type 1 or 5); the others give none.
SauceFacts ReadSauceFacts(const unsigned char* tail, int64_t length);

// Given the last `length` bytes of an input (all of it when it is shorter
// than kSauceReach, else at least kSauceReach), how many of them to play:
// when the last 128 begin with "SAUCE00", the bytes before the record, less
// the comment block when "COMNT" stands where the record's comment count puts
// it, less one SUB byte just before those; otherwise `length`.
int64_t SauceStart(const unsigned char* tail, int64_t length);

// A source that plays `input` without its SAUCE record, in constant memory:
// the last kSauceReach bytes read are held back until the input ends, and
// then only those before the record are passed on.
struct SauceHold {
  ByteSource input;
  int64_t held;       // bytes of `bytes` not passed on yet
  int64_t playable;   // once ended: how many of the held bytes to pass on
  bool ended;         // the input reached its end
  unsigned char bytes[kSauceReach + (1 << 16)];
};

// Starts holding back `input`'s tail; pass {ReadHeld, &hold} to the engine.
void StartSauceHold(SauceHold& hold, ByteSource input);
int64_t ReadHeld(void* hold, unsigned char* buffer, int64_t capacity);
