// What the engine needs of its host: a source for the bytes it plays and a
// sink for the text it writes. The host decides what a failure means (the
// program stops the run inside these calls); the engine only sees bytes.
// Both are called once per block, never once per byte.
#pragma once

#include <cstdint>

struct ByteSource {
  // Copies up to `capacity` bytes into `buffer` and returns how many; 0 at
  // the physical end of the input.
  int64_t (*read)(void* context, unsigned char* buffer, int64_t capacity);
  void* context;
  // Optional, null where the input cannot seek (standard input, a pipe):
  // copies up to `capacity` bytes from `offset` bytes after the input's start
  // into `buffer` and returns how many, fewer only at the physical end. It
  // leaves the place where `read` goes on alone.
  int64_t (*readAt)(void* context, int64_t offset, unsigned char* buffer, int64_t capacity) = nullptr;
};

struct ByteSink {
  // Takes all `count` bytes.
  void (*write)(void* context, const unsigned char* bytes, int64_t count);
  void* context;
  // Optional: called once per row by a writer that works through a page
  // before it writes (the host may act there on a request to stop).
  void (*pause)(void* context) = nullptr;
};

// Fills `buffer` with up to `count` bytes of `input`'s reads; fewer only at
// its end.
inline int64_t Fill(ByteSource input, unsigned char* buffer, int64_t count) {
  int64_t filled = 0;
  while (filled < count) {
    int64_t got = input.read(input.context, buffer + filled, count - filled);
    if (got <= 0) break;
    filled += got;
  }
  return filled;
}
