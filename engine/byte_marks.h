// Byte marks: 64 input bytes classified at once into bit masks, so that the
// interpreter finds the controls and sequence ends of a stretch of input by
// counting bits instead of testing bytes one at a time.
#pragma once

#include <cstdint>

// Bit i of each mask stands for the byte at[i].
struct ByteMarks {
  uint64_t controls;  // LF, FF, CR or ESC: the bytes that stop a printable run
  uint64_t finals;    // 0x40 or above but not "[": every sequence terminator
                      // is one of these, and "[" that opens most sequences
                      // is not
};

// The marks of the 64 bytes at..at+63, all of which must be readable.
ByteMarks MarkBytes(const unsigned char* at);
