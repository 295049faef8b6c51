// One loop over the bytes, in the two states of the rules: text, where each
// byte acts at once, and sequence, where bytes are collected up to a
// terminator. No scans, no windows, no shortcuts for colours or moves.

#include "engine/reference_player.h"

#include <algorithm>
#include <string_view>

#include "engine/interpreter.h"
#include "engine/page.h"
#include "engine/short_text.h"

void ReferencePlayer(ByteSource input, int64_t size) {
  ClearPage();
  HomeCursor();
  bool inSequence = false;  // an escape byte was read and no terminator yet
  ShortText collected;      // the sequence's bytes so far, at most 255 kept
  unsigned char block[4096];
  for (int64_t remaining = size; remaining > 0;) {
    int64_t got = input.read(input.context, block, std::min<int64_t>(remaining, sizeof block));
    if (got <= 0) break;  // the input is shorter than its size said
    remaining -= got;
    for (int64_t i = 0; i < got; i++) {
      unsigned char byte = block[i];
      if (inSequence) {
        if (IsEscapeTerminator(byte)) {
          ApplyEscape(byte, collected);
          inSequence = false;
        } else {
          Join(collected, std::string_view(reinterpret_cast<const char*>(&block[i]), 1));
        }
        continue;
      }
      switch (byte) {
        case '\n':  // LF: next row; column 1 too with UnixLines
          NextRow();
          if (UnixLines) PageBuffer.Cursor.column = 1;
          break;
        case '\f':  // FF: a new page; the erase-page flag is left alone
          ClearPage();
          HomeCursor();
          break;
        case '\r':  // CR: column 1
          PageBuffer.Cursor.column = 1;
          break;
        case 0x1b:  // ESC: a sequence begins
          inSequence = true;
          collected.length = 0;
          break;
        default:  // every other byte is printed, controls included
          PutChar(byte);
          break;
      }
    }
  }
  // A sequence unfinished at the end is dropped.
}
