// The decoder of TundraDraw, its positions and colour codes, on arbitrary bytes (pack_fuzz.h).

#include "fuzz/pack_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pack_fuzz::Fuzz(PackFormat::kTundra, data, size);
}
