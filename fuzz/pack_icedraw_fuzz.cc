// The decoder of iCE Draw, its runs, font and palette, on arbitrary bytes (pack_fuzz.h).

#include "fuzz/pack_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pack_fuzz::Fuzz(PackFormat::kIceDraw, data, size);
}
