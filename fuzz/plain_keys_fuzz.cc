// ReadKeyByte in plain mode on arbitrary bytes of standard input (a pipe):
// the keys are the bytes in order, each line feed as Enter (13), and once
// the input has ended every read is Enter.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/console.h"
#include "platform/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 60000) return 0;  // what a pipe holds without a reader
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  size_t at = 0;
  while (at < size) {
    ssize_t wrote = write(ends[1], data + at, size - at);
    if (wrote <= 0) std::abort();
    at += static_cast<size_t>(wrote);
  }
  close(ends[1]);
  if (dup2(ends[0], STDIN_FILENO) < 0) std::abort();
  close(ends[0]);

  StartConsole();
  if (ConsoleWindow().right != 79) std::abort();  // plain mode: 80 x 25
  for (size_t i = 0; i < size; i++) {
    unsigned char expected = data[i] == '\n' ? 13 : data[i];
    if (ReadKeyByte() != expected) std::abort();
  }
  for (int i = 0; i < 3; i++) {
    if (ReadKeyByte() != 13) std::abort();
  }
  return 0;
}
