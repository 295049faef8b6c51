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
};

struct ByteSink {
  // Takes all `count` bytes.
  void (*write)(void* context, const unsigned char* bytes, int64_t count);
  void* context;
};
