// The decoder of XBin, its header, palette, font and runs, on arbitrary bytes (pack_fuzz.h).

#include "fuzz/pack_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pack_fuzz::Fuzz(PackFormat::kXBin, data, size);
}
