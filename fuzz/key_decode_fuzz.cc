// DecodeTerminalKey on arbitrary terminal bytes. Decoding a whole input
// taken as complete always moves on and ends, every key it gives is a
// character code or 0 and a scan code, and an input still open either waits
// (length 0) or gives what the complete input gives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    DecodedKey key = DecodeTerminalKey(input, true);
    if (key.length < 1 || static_cast<size_t>(key.length) > input.size()) std::abort();
    if (key.count < 0 || key.count > 2 || (key.count == 2 && key.bytes[0] != 0)) std::abort();
    DecodedKey waiting = DecodeTerminalKey(input, false);
    if (waiting.length != 0 && (waiting.length != key.length || waiting.count != key.count ||
                                (key.count > 0 && waiting.bytes[0] != key.bytes[0]) ||
                                (key.count > 1 && waiting.bytes[1] != key.bytes[1]))) {
      std::abort();
    }
    input.remove_prefix(static_cast<size_t>(key.length));
  }
  return 0;
}
