// The decoder of Artworx, its palette, font and cells, on arbitrary bytes (pack_fuzz.h).

#include "fuzz/pack_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pack_fuzz::Fuzz(PackFormat::kArtworx, data, size);
}
