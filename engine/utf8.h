// UTF-8 art under the modern reading: a file (without its SAUCE record) that
// is wholly valid UTF-8, holds at least one multi-byte character and no
// U+FFFD is decoded before it is played. Each multi-byte character becomes
// the code page 437 byte that shows it (code_page.h), or "?" when none does,
// and is printed like any character and never acts: in the grammar of the
// modern reading it is a printed byte 0x80 to 0xFF (it abandons an escape, a
// string keeps it), whatever byte it places.
#pragma once

#include <cstdint>

// What a look at an input's bytes, in order and in pieces, has found.
struct Utf8Check {
  int missing = 0;           // continuation bytes the character under way still needs
  char32_t point = 0;        // its code point so far
  unsigned char low = 0x80;  // the range its next continuation byte must lie in
  unsigned char high = 0xBF;
  bool multiByte = false;    // a multi-byte character was found
  bool invalid = false;      // a byte that is not valid UTF-8, or U+FFFD
};

// Looks at the next `count` bytes of the input; stops early once invalid.
void CheckUtf8(Utf8Check& check, const unsigned char* bytes, int64_t count);

// Whether the bytes looked at are UTF-8 art: valid, with a multi-byte
// character and no U+FFFD. `cut` allows a character that the bytes end in
// the middle of (the first bytes of a longer input).
bool IsUtf8Art(const Utf8Check& check, bool cut);

// One step of decoding: `used` bytes of the input gave `decoded` bytes of
// output, and when `literal` is 0 or more, a multi-byte character came last
// whose byte lies below 0x7F (a control's picture, or "?"): the player
// places it as a printed byte, as it plays a byte 0x80 to 0xFF. A multi-byte
// character whose byte is DEL or 0x80 to 0xFF is that byte in the output,
// which plays the same. A byte that is not part of a valid character is
// given as it is.
struct Utf8Step {
  int64_t used;
  int64_t decoded;
  int literal;  // -1 for none
};

// Decodes from `bytes` into `out` (room for `count` bytes) up to the first
// literal character (included) or the end. Unless `final`, a character cut
// by the end of the bytes is left undecoded (it is not used).
Utf8Step DecodeUtf8(const unsigned char* bytes, int64_t count, bool final, unsigned char* out);
